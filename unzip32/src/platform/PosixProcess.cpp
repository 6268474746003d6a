// The process and text calls of System.h on POSIX systems (Linux for /proc
// and getrandom).
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <fstream>

#include "platform/System.h"

namespace unzip32::platform {

uint32_t currentUmask() {
  // Reading the mask from /proc avoids changing it while other threads run.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<uint32_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<uint32_t>(mask);
}

size_t descriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return static_cast<size_t>(limit.rlim_cur);
  return 1024;
}

size_t descriptorsInUse(size_t unknown) {
  DIR *folder = ::opendir("/proc/self/fd");
  if (!folder) return unknown;
  size_t count = 0;
  while (const dirent *item = ::readdir(folder))
    if (item->d_name[0] != '.') ++count;
  ::closedir(folder);
  return count;
}

void reserveDescriptorSlots(size_t count) {
  const size_t highest = std::min(count, descriptorLimit()) - 1;
  if (count == 0 || highest > INT_MAX) return;
  const int probe = ::open("/", O_PATH | O_CLOEXEC);
  if (probe < 0) return;
  const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(highest));
  if (high >= 0) ::close(high);
  ::close(probe);
}

uint64_t randomNumber() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value) {
    static std::atomic<uint64_t> counter{0};
    value = (static_cast<uint64_t>(::getpid()) << 32) ^ counter++ ^
            static_cast<uint64_t>(::time(nullptr));
  }
  return value;
}

bool matchesPattern(const std::string &pattern, const std::string &name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

LocalTime localTime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

bool namesFollowWindowsRules() {
  return false;
}

}  // namespace unzip32::platform
