// Positive numbers given on the benchmark helpers' command lines.
#pragma once

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

// A positive whole number; raises std::invalid_argument naming `option`.
inline unsigned parseCount(const char *text, const char *option) {
  unsigned value = 0;
  const char *end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || ptr != end || value == 0)
    throw std::invalid_argument(std::string(option) + " needs a positive number");
  return value;
}

// A positive number of seconds, fractions allowed.
inline double parseSeconds(const char *text, const char *option) {
  double value = 0;
  const char *end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || ptr != end || !(value > 0))
    throw std::invalid_argument(std::string(option) + " needs a positive number of seconds");
  return value;
}
