// Split archives made by zip -s (spanned: name.z01 … and name.zip), by
// split -b and by 7-Zip volumes (name.zip.001 …) extract when their .zip or
// .001 is given; a missing part is named and nothing is written.
#include <filesystem>
#include <string>
#include <vector>

#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

struct SetRow {
  const char *label;
  // Run in the source tree; "SET" stands for the set's path without ".zip".
  std::vector<std::vector<std::string>> pack;
  const char *given;   // the part named to the engine
  const char *middle;  // a part between the first and the last
  bool manyNames;      // enough entries that the central directory spans disks
};
PRINT_ROW_BY_LABEL(SetRow)

const char *kSplitBytes =
    "zip -q -r SET.zip . && split -b 40000 -d -a 3 --numeric-suffixes=1 "
    "SET.zip SET.zip. && rm SET.zip";

std::vector<SetRow> setRows() {
  return {
      {"ZipSpanned",
       {{"zip", "-q", "-r", "-s", "64k", "SET.zip", "."}},
       "set.zip",
       "set.z02",
       false},
      {"ZipSpannedDirectoryOverSeveralDisks",
       {{"zip", "-q", "-r", "-s", "64k", "SET.zip", "."}},
       "set.zip",
       "set.z02",
       true},
      {"SplitBytes", {{"sh", "-c", kSplitBytes}}, "set.zip.001", "set.zip.002", false},
      {"SevenZipVolumes",
       {{"7zz", "a", "-tzip", "-bd", "-mm=Copy", "-v60k", "SET.zip", "."}},
       "set.zip.001",
       "set.zip.002",
       false},
  };
}

// Incompressible files larger than a part, so that entries cross from part
// to part; with `manyNames`, 500 small files with long names as well.
void writeSourceTree(const fs::path &top, bool manyNames) {
  writeFile(top / "noise.bin", noise(150000, 1));
  writeFile(top / "docs/readme.txt", sampleText(40000, 2));
  writeFile(top / "more-noise.bin", noise(70000, 3));
  if (!manyNames) return;
  const std::string longName(100, 'n');
  for (int i = 0; i < 500; ++i)
    writeFile(top / "names" / (longName + std::to_string(i)), std::to_string(i));
}

class SplitSet : public ::testing::TestWithParam<SetRow> {
 protected:
  // Packs the row's set beside the source tree, in the sandbox's root.
  void SetUp() override {
    const SetRow &row = GetParam();
    writeSourceTree(source(), row.manyNames);
    for (std::vector<std::string> command : row.pack) {
      for (std::string &argument : command)
        for (size_t at; (at = argument.find("SET")) != std::string::npos;)
          argument.replace(at, 3, (sandbox_.root() / "set").string());
      const ProgramResult packed = runProgram(command, source());
      ASSERT_EQ(packed.exitCode, 0) << command[0] << " failed:\n" << packed.output;
    }
    ASSERT_TRUE(fs::exists(sandbox_.root() / row.middle)) << "the set has fewer parts than meant";
  }

  fs::path source() const { return sandbox_.root() / "source"; }

  CheckedRun extractGiven() const {
    RunRequest request = sandbox_.request();
    request.archive = sandbox_.root() / GetParam().given;
    return runChecked(sandbox_, request);
  }

  Sandbox sandbox_;
};

TEST_P(SplitSet, ExtractsTheTreeFromItsParts) {
  const CheckedRun run = extractGiven();
  EXPECT_RESULT(run.outcome.result, UZ_OK) << ::testing::PrintToString(run.outcome.lines());
  expectHarmless(run);
  EXPECT_THAT(contentDifferences(readTree(source()), run.extracted), IsEmpty());
}

// The set is refused before any entry is read: nothing lands, and the
// message names the part to look for.
TEST_P(SplitSet, WithAMissingPartFailsNamingItAndWritesNothing) {
  const std::string middle = GetParam().middle;
  fs::remove(sandbox_.root() / middle);
  const CheckedRun run = extractGiven();
  EXPECT_RESULT(run.outcome.result, UZ_NO_ARCHIVE);
  expectHarmless(run);
  EXPECT_THAT(run.outcome.linesMentioning("the split archive's part '" + middle + "' is missing"),
              SizeIs(1))
      << ::testing::PrintToString(run.outcome.lines());
  EXPECT_THAT(run.extracted, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, SplitSet, ::testing::ValuesIn(setRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

struct WholeRow {
  const char *name;
  std::vector<const char *> strays;  // beside it, named like parts of a set
};

// An archive that is whole reads alone, whatever lies beside it under the
// names its parts would have if it were split.
TEST(WholeArchive, BesideFilesNamedLikePartsReadsAlone) {
  const std::string bytes = buildZip({fileEntry("a.txt", "whole\n", kDeflated)});
  for (const WholeRow &row : {WholeRow{"archive.zip", {"archive.z01", "archive.zip.002"}},
                              WholeRow{"volume.zip.001", {"volume.z01"}}}) {
    const Sandbox sandbox;
    for (const char *stray : row.strays) sandbox.write(stray, noise(1000, 4));
    RunRequest request = sandbox.request();
    request.archive = sandbox.write(row.name, bytes);
    const CheckedRun run = runChecked(sandbox, request);
    EXPECT_RESULT(run.outcome.result, UZ_OK) << row.name;
    EXPECT_EQ(fileAt(run.extracted, "a.txt"), "whole\n") << row.name;
  }
}

}  // namespace
}  // namespace ziptest
