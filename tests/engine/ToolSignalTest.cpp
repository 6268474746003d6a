// The command-line tool stopped by a signal while it replaces a file: it ends
// with the signal's status and leaves the old file and no temporary file.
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
  // A file being replaced is written under a temporary name: stop the tool then.
  bool writing = false;
  for (int wait = 0; wait < 20000 && !writing; ++wait) {
    writing = temporaryFileIn(sandbox.destination());
    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(child, signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(writing) << "the tool was never seen writing";
  ASSERT_TRUE(WIFEXITED(status)) << "the tool did not exit by itself";
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  EXPECT_FALSE(temporaryFileIn(sandbox.destination()));
  std::ifstream old(sandbox.destination() / "large.bin");
  std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolStopped, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &row) {
                           return row.param == SIGINT ? std::string("Sigint")
                                                      : std::string("Sigterm");
                         });

}  // namespace
}  // namespace ziptest
