/*
 * Answers requests for a password from a fixed value, from the last one typed, or by asking on the
 * terminal. passwordFor() counts the requests for the same entry in a row, and that count decides
 * between reusing and asking. The two free functions read a password from a file or from the
 * terminal and keep nothing between calls.
 */
#include "PasswordSource.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TerminalText.h"

std::optional<std::string> PasswordSource::passwordFor(const std::string &entryName,
                                                       const std::string &prompt) {
  if (given_) return given_;
  if (entryName != lastEntry_) {
    lastEntry_ = entryName;
    asked_ = 0;
  }
  ++asked_;
  // Only the first request for an entry reuses the typed password. A second one means it did not
  // fit, so the terminal is asked, and the new answer replaces typed_ for the entries that follow.
  if (asked_ == 1 && typed_) return typed_;
  std::optional<std::string> typed = askOnTerminal(prompt);
  if (typed) typed_ = typed;
  return typed;
}

std::optional<std::string> readPasswordFile(const std::string &path, std::string &error) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot read the password file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string line;
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  // Must be read before fclose(), after which the stream is gone. An empty file is no failure: it
  // gives an empty password.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read the password file " + path;
    return std::nullopt;
  }
  // A line ended by CR LF leaves its CR here, which would otherwise count as part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

void writeText(int fd, const std::string &text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t now = ::write(fd, text.data() + written, text.size() - written);
    if (now <= 0) return;
    written += static_cast<size_t>(now);
  }
}

// One line from `fd`; false at the end of input or when a signal interrupts,
// which here means the tool is being stopped.
bool readLine(int fd, std::string &line) {
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got != 1) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

std::optional<std::string> askOnTerminal(const std::string &prompt) {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  termios saved{};
  if (::tcgetattr(terminal, &saved) != 0) {
    ::close(terminal);
    return std::nullopt;
  }
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // In canonical mode the terminal hands over finished lines, so the user can still correct typing
  // before Enter.
  silent.c_lflag |= ICANON;
  ::tcsetattr(terminal, TCSAFLUSH, &silent);
  writeText(terminal, printable(prompt) + ": ");
  std::string line;
  // The outcome is only noted here, as the saved settings must be restored first even when a
  // signal ended the read; otherwise the shell would be left without echo.
  const bool complete = readLine(terminal, line);
  ::tcsetattr(terminal, TCSAFLUSH, &saved);
  // With echo off the user's Enter did not move the cursor, so this does.
  writeText(terminal, "\n");
  ::close(terminal);
  if (!complete || line.empty()) return std::nullopt;
  return line;
}
