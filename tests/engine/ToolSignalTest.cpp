// The command-line tool stopped by a signal while it replaces a file: it ends
// with the signal's status and leaves the old file and no temporary file;
// killed outright, it leaves no temporary file either.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

bool temporaryFileIn(const fs::path &folder) {
  for (const auto &item : fs::directory_iterator(folder))
    if (item.path().extension() == ".tmp") return true;
  return false;
}

// Whether `process` holds a file open in `folder` for writing: named or not,
// its descriptor's link names the folder.
bool writingInto(pid_t process, const fs::path &folder) {
  std::error_code error;
  const std::string prefix = folder.string() + "/";
  for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Sigint";
    case SIGTERM:
      return "Sigterm";
    case SIGKILL:
      return "Sigkill";
  }
  return std::to_string(signal);
}

class ToolStopped : public ::testing::TestWithParam<int> {};

TEST_P(ToolStopped, LeavesTheOldFileAndNothingTemporary) {
  const int signal = GetParam();
  Sandbox sandbox;
  // Zeros decompress fast into a large file, so the write takes long enough to be interrupted.
  sandbox.writeArchive(
      buildZip({fileEntry("large.bin", std::string(128u << 20, '\0'), kDeflated)}));
  { std::ofstream(sandbox.destination() / "large.bin") << "old\n"; }

  const std::string destination = sandbox.destination().string();
  const std::string archive = sandbox.request().archive.string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(ORBISK_UNZIP_TOOL, ORBISK_UNZIP_TOOL, "-j", "1", destination.c_str(), archive.c_str(),
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  // Stop the tool while it writes the replacement.
  bool writing = false;
  for (int wait = 0; wait < 20000 && !writing; ++wait) {
    writing = writingInto(child, sandbox.destination());
    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(child, signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(writing) << "the tool was never seen writing";
  if (signal == SIGKILL) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "the tool did not exit by itself";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  }
  EXPECT_FALSE(temporaryFileIn(sandbox.destination()));
  std::ifstream old(sandbox.destination() / "large.bin");
  std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolStopped, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const auto &row) { return signalName(row.param); });

}  // namespace
}  // namespace ziptest
