// Folder modes and times, set at the end of a call: what lands on disk, and how a folder that
// cannot be set is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UnZip32.h"
#include "call/CallReport.h"
#include "common/EngineError.h"
#include "write/Destination.h"
#include "write/FileMetadata.h"
#include "write/FolderMetadata.h"

namespace fs = std::filesystem;

namespace unzip32 {
namespace {

struct Reported {
  std::string entry;
  int32_t result;
  std::string reason;
};

void collect(void *context, const char *entry, int32_t result, const char *reason) {
  static_cast<std::vector<Reported> *>(context)->push_back(
      {entry ? entry : "", result, reason ? reason : ""});
}

EntryInfo folderEntry(const std::string &name) {
  EntryInfo entry;
  entry.name = name;
  return entry;
}

class FolderMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("orbisk-folders-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    extension_.Context = &reported_;
    extension_.EntryResult = collect;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  DCL options_{};
  USERFUNCTIONS callbacks_{};
  UZ_EXTENSION extension_{};
  std::vector<Reported> reported_;
};

TEST_F(FolderMetadataTest, SetsTheRecordedModeAndTime) {
  Destination destination(folder_.string(), 0, 0);
  const EntryInfo entry = folderEntry("a/b/");
  destination.openFolder({"a", "b"}, 2);
  FolderMetadata folders;
  folders.record({"a", "b"}, "a/b", entry, 0750, FileTime{1000000000, 0});
  CallReport report(options_, callbacks_, extension_);
  for (const EntryOutcome &failure : folders.settle(destination)) report.report(failure);

  struct stat st {};
  ASSERT_EQ(::stat((folder_ / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_TRUE(reported_.empty());
  EXPECT_EQ(report.worst(), UZ_OK);
}

TEST_F(FolderMetadataTest, AFolderThatCannotBeSetIsItsEntrysFailureAndTheRestAreSet) {
  Destination destination(folder_.string(), 0, 0);
  const EntryInfo gone = folderEntry("gone/"), kept = folderEntry("kept/");
  destination.openFolder({"gone"}, 1);
  destination.openFolder({"kept"}, 1);
  FolderMetadata folders;
  folders.record({"gone"}, "gone", gone, std::nullopt, FileTime{1000000000, 0});
  folders.record({"kept"}, "kept", kept, std::nullopt, FileTime{1000000000, 0});
  // Something else puts a file where the folder was before the call ends.
  fs::remove(folder_ / "gone");
  std::ofstream(folder_ / "gone") << "not a folder\n";
  Destination fresh(folder_.string(), 0, 0);  // no folder cached from before
  CallReport report(options_, callbacks_, extension_);
  for (const EntryOutcome &failure : folders.settle(fresh)) report.report(failure);

  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].entry, "gone/");
  EXPECT_EQ(reported_[0].result, UZ_WRITE_ERROR);
  EXPECT_EQ(reported_[0].reason, "'gone/' is a file, not a folder");
  EXPECT_EQ(report.worst(), UZ_WRITE_ERROR);
  struct stat st {};
  ASSERT_EQ(::stat((folder_ / "kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
}

struct MetadataFailure {
  const char *label;
  std::optional<uint32_t> mode;
  std::optional<FileTime> modified;
  const char *kind;
  const char *message;  // what the reason starts with
};

class MetadataFailures : public ::testing::TestWithParam<MetadataFailure> {};

TEST_P(MetadataFailures, SayWhatCouldNotBeSetAndWhere) {
  const MetadataFailure &row = GetParam();
  try {
    setModeAndTime(platform::kNoDescriptor, row.mode, row.modified, row.kind, "x");
    ADD_FAILURE() << "no error was raised";
  } catch (const EngineError &e) {
    EXPECT_EQ(e.result(), UZ_WRITE_ERROR);
    EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MetadataFailures,
    ::testing::Values(MetadataFailure{"FolderMode", 0755, std::nullopt, "folder ",
                                      "cannot set the mode of folder 'x': "},
                      MetadataFailure{"FolderTime", std::nullopt, FileTime{1, 0}, "folder ",
                                      "cannot set the time of folder 'x': "},
                      MetadataFailure{"FileMode", 0644, FileTime{1, 0}, "",
                                      "cannot set the mode of 'x': "},
                      MetadataFailure{"FileTime", std::nullopt, FileTime{1, 0}, "",
                                      "cannot set the time of 'x': "}),
    [](const ::testing::TestParamInfo<MetadataFailure> &row) { return row.param.label; });

}  // namespace
}  // namespace unzip32
