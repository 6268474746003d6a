// Child processes: reference tools run with a time bound, our own tools run
// without a terminal or on a pseudo-terminal, and engine calls made in a
// forked child under limits a test must not apply to itself.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string output;  // stdout and stderr together
};

// Runs a program (found on PATH) in `folder` (when given) and waits for it;
// it is killed after `seconds`. Throws when it cannot be started.
ProgramResult runProgram(const std::vector<std::string> &arguments,
                         const std::filesystem::path &folder = {}, unsigned seconds = 120);

// Returns the full path of a program on PATH, or nothing.
std::optional<std::filesystem::path> findProgram(const std::string &name);

// How a program is started: in `folder` (when given), with the environment
// changed by `environment` ("NAME=value" sets NAME, "NAME" alone removes it),
// and killed after `seconds`.
struct Launch {
  std::filesystem::path folder;
  std::vector<std::string> environment;
  unsigned seconds = 120;
};

struct SeparateOutput {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string out;  // what it wrote to standard output
  std::string err;  // and to standard error
};

// Runs a program (a path, or found on PATH) in a session of its own, with no
// controlling terminal, so it can ask nobody anything, and nothing on its
// standard input.
SeparateOutput runWithoutTerminal(const std::vector<std::string> &arguments,
                                  const Launch &launch = {});

// Something typed on a terminal once the terminal shows `shown`.
struct TerminalCue {
  std::string shown;
  std::string typed;
};

// Runs a program on a new pseudo-terminal of 80 columns and 24 rows, its
// controlling terminal and its standard input, output and error. Each cue is
// typed once its text appears after the previous cue's; `output` holds all
// the terminal showed.
ProgramResult runOnTerminal(const std::vector<std::string> &arguments,
                            const std::vector<TerminalCue> &cues = {}, const Launch &launch = {});

struct ChildLimits {
  std::optional<off_t> maxFileSize;      // RLIMIT_FSIZE, with SIGXFSZ ignored
  bool unprivileged = false;             // when running as root, become nobody first
  std::optional<unsigned> maxThreads;    // RLIMIT_NPROC: processes and threads of the user
  std::optional<unsigned> maxOpenFiles;  // RLIMIT_NOFILE
  unsigned seconds = 120;                // killed after this long
};

struct ChildResult {
  int exitCode = -1;
  int signal = 0;
};

// Forks, applies the limits, runs `body` and exits with its value (0 to 255).
ChildResult runInChild(const std::function<int()> &body, const ChildLimits &limits);

// Lets the unprivileged user of runInChild reach `path` (read and enter every
// folder from the sandbox root down).
void openToOthers(const std::filesystem::path &path);

}  // namespace ziptest
