// Where the password of encrypted entries comes from: given beforehand (the
// command line, a file or the environment), or typed on the terminal.
#pragma once

#include <optional>
#include <string>

class PasswordSource {
 public:
  explicit PasswordSource(std::optional<std::string> given) : given_(std::move(given)) {}

  // The password to try on `entryName`; nothing when there is none. A given
  // password is the answer every time. Else the one typed last is tried first
  // on each entry, and the terminal is asked with `prompt` when there is none
  // yet or the engine asks again for the same entry, after a wrong one.
  std::optional<std::string> passwordFor(const std::string &entryName, const std::string &prompt);

 private:
  std::optional<std::string> given_;
  std::optional<std::string> typed_;
  std::string lastEntry_;
  int asked_ = 0;  // how often the engine asked for lastEntry_
};

// The first line of the file at `path`, without its line end; nothing when
// it cannot be read, with the reason in `error`.
std::optional<std::string> readPasswordFile(const std::string &path, std::string &error);

// Asks on the controlling terminal with echo off. Nothing when there is no
// terminal, on an empty answer, at the end of input or when a signal came.
std::optional<std::string> askOnTerminal(const std::string &prompt);
