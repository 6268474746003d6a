#include "Processes.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ziptest {
namespace {

constexpr uid_t kNobody = 65534;

ChildResult waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ChildResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::vector<char *> argumentVector(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child, before exec: the folder, the environment and the time bound.
// Execs the program and never returns.
[[noreturn]] void execLaunched(std::vector<char *> &argv, const Launch &launch) {
  for (const std::string &change : launch.environment) {
    const size_t equals = change.find('=');
    if (equals == std::string::npos)
      ::unsetenv(change.c_str());
    else
      ::setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
  }
  if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0) ::_exit(126);
  ::alarm(launch.seconds);  // stays armed across exec
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

void recordExit(pid_t child, int &exitCode, int &signal) {
  const ChildResult waited = waitFor(child);
  exitCode = waited.exitCode;
  signal = waited.signal;
}

}  // namespace

SeparateOutput runWithoutTerminal(const std::vector<std::string> &arguments, const Launch &launch) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<char *> argv = argumentVector(arguments);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::setsid();
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    execLaunched(argv, launch);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  SeparateOutput result;
  pollfd streams[] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string *texts[] = {&result.out, &result.err};
  size_t open = 2;
  while (open > 0) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  recordExit(child, result.exitCode, result.signal);
  return result;
}

ProgramResult runOnTerminal(const std::vector<std::string> &arguments,
                            const std::vector<TerminalCue> &cues, const Launch &launch) {
  std::vector<char *> argv = argumentVector(arguments);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) execLaunched(argv, launch);
  ProgramResult result;
  size_t cue = 0, seenUpTo = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // EIO: the program has gone and the terminal is closed.
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
    while (cue < cues.size()) {
      const size_t at = result.output.find(cues[cue].shown, seenUpTo);
      if (at == std::string::npos) break;
      seenUpTo = at + cues[cue].shown.size();
      const std::string &typed = cues[cue].typed;
      if (::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        throw std::runtime_error("cannot type on the terminal");
      ++cue;
    }
  }
  ::close(terminal);
  recordExit(child, result.exitCode, result.signal);
  return result;
}

ProgramResult runProgram(const std::vector<std::string> &arguments, const fs::path &folder,
                         unsigned seconds) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::alarm(seconds);  // stays armed across exec
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ProgramResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeEnds[0]);
  const ChildResult waited = waitFor(child);
  result.exitCode = waited.exitCode;
  result.signal = waited.signal;
  return result;
}

std::optional<fs::path> findProgram(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

ChildResult runInChild(const std::function<int()> &body, const ChildLimits &limits) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::alarm(limits.seconds);
    if (limits.unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(200);
    }
    if (limits.maxFileSize) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(*limits.maxFileSize),
                         static_cast<rlim_t>(*limits.maxFileSize)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(201);
    }
    if (limits.maxThreads) {
      const rlimit limit{*limits.maxThreads, *limits.maxThreads};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(203);
    }
    if (limits.maxOpenFiles) {
      const rlimit limit{*limits.maxOpenFiles, *limits.maxOpenFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(204);
    }
    int value = 255;
    try {
      value = body();
    } catch (...) {
      value = 202;
    }
    ::_exit(value);
  }
  return waitFor(child);
}

void openToOthers(const fs::path &path) {
  std::error_code error;
  for (fs::path at = path; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    if (fs::is_directory(fs::symlink_status(at, error)))
      fs::permissions(at, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add,
                      error);
    if (at == fs::temp_directory_path()) break;
  }
}

}  // namespace ziptest
