// One line on a terminal, redrawn in place while an archive is handled: the
// bytes done of the total, the rate and the entry being written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
 public:
  // Draws on `fd` only when it is a terminal and `wanted` is true.
  ProgressLine(int fd, bool wanted);
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  bool shown() const { return enabled_; }
  // A new archive: the rate counts from now; `label` leads the line.
  void start(std::string label);
  // Redraws the line, at most every tenth of a second after the first.
  void update(uint64_t done, uint64_t total, const char *entry);
  // Erases the line, so that other output starts at the line's beginning.
  void clear();

 private:
  void draw(const std::string &text);
  size_t width() const;

  int fd_;
  bool enabled_;
  std::string label_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point drawn_{};
  bool drawnSinceStart_ = false;
  size_t length_ = 0;  // characters on the line now
};
