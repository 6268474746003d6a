/*
 * Redraws one terminal line in place by returning to its start and writing over it. start() sets
 * the label and the clock, update() builds the text and limits how often it is drawn, and draw()
 * and clear() do the writing. length_ links those two: it holds how many characters are on the
 * line, so both know how much to blank.
 */
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TerminalText.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr size_t kDefaultWidth = 80;

void writeAll(int fd, const std::string &text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t now = ::write(fd, text.data() + written, text.size() - written);
    // A signal that interrupts the write must not cut the line short, so the same part is tried
    // again.
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return;
    written += static_cast<size_t>(now);
  }
}

}  // namespace

ProgressLine::ProgressLine(int fd, bool wanted) : fd_(fd), enabled_(wanted && ::isatty(fd)) {}

void ProgressLine::start(std::string label) {
  label_ = std::move(label);
  started_ = std::chrono::steady_clock::now();
  drawnSinceStart_ = false;
}

void ProgressLine::update(uint64_t done, uint64_t total, const char *entry) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // drawn_ may still date from the archive before, so it counts only once this archive has drawn a
  // line.
  if (drawnSinceStart_ && now - drawn_ < kRedrawInterval) return;
  drawn_ = now;
  drawnSinceStart_ = true;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  // Within the first millisecond the quotient would be wildly high, so the rate shows as 0.
  const double rate = seconds > 0.001 ? static_cast<double>(done) / seconds : 0.0;
  // A total of 0 counts as finished, which avoids dividing by zero; the next line caps the share
  // at 100% should done pass total.
  const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const auto percent = static_cast<unsigned>(std::min(share, 1.0) * 100);
  std::string text = label_ + byteCount(static_cast<double>(done)) + " of " +
                     byteCount(static_cast<double>(total)) + " (" + std::to_string(percent) +
                     "%), " + byteCount(rate) + "/s: ";
  // One column stays free, so that the line never wraps.
  const size_t room = width() - 1;
  // Past this test room is larger than text.size(), so the unsigned subtraction below cannot wrap.
  if (text.size() >= room) return draw(text.substr(0, room));
  draw(text + lastCharacters(printable(entry), room - text.size()));
}

void ProgressLine::clear() {
  if (!enabled_ || length_ == 0) return;
  // Two more than length_ for the carriage returns at both ends: the first goes to the line's
  // start, the second back there after the blanks.
  std::string blank(length_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  writeAll(fd_, blank);
  length_ = 0;
}

void ProgressLine::draw(const std::string &text) {
  const size_t length = shownLength(text);
  std::string line(1, '\r');
  line += text;
  // Blanks over what is left of a longer line before.
  if (length_ > length) {
    // After a line of 50 characters, one of 42 gets 8 blanks; the text is then written again so
    // that the cursor ends right behind it.
    line.append(length_ - length, ' ');
    line += '\r';
    line += text;
  }
  writeAll(fd_, line);
  length_ = length;
}

size_t ProgressLine::width() const {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}
