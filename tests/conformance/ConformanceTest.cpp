// Every archive of the conformance corpus gives the outcome its manifest row
// expects: "extract" the same tree as 7-Zip, "fail" a non-zero result, and
// "either" no harm.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineExpect.h"
#include "Processes.h"
#include "ReferenceTree.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::IsEmpty;

const fs::path kCorpus = ORBISK_CONFORMANCE_DIR;

struct ManifestRow {
  std::string file;
  std::string expected;  // extract, fail or either
};

void PrintTo(const ManifestRow &row, std::ostream *out) {
  *out << row.file << " (" << row.expected << ")";
}

std::vector<ManifestRow> manifestRows() {
  std::vector<ManifestRow> rows;
  std::ifstream manifest(kCorpus / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ManifestRow row;
    std::getline(fields, row.file, '\t');
    std::getline(fields, row.expected, '\t');
    if (!row.file.empty()) rows.push_back(row);
  }
  return rows;
}

// 7-Zip's extraction, or Python's where 7-Zip refuses an archive the manifest
// calls sound.
FileTree referenceExtraction(const fs::path &archive, const fs::path &scratch) {
  fs::create_directories(scratch);
  const fs::path sevenZip = scratch / "7zz";
  const ProgramResult seven = runProgram(
      {"7zz", "x", "-y", "-aoa", "-bd", "-p", "-o" + sevenZip.string(), archive.string()});
  if (seven.exitCode == 0) return readTree(sevenZip);
  const fs::path python = scratch / "python";
  const fs::path script = scratch / "extract.py";
  std::ofstream(script)
      << "import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";
  const ProgramResult py =
      runProgram({"python3", script.string(), archive.string(), python.string()});
  if (py.exitCode == 0) return readTree(python);
  return readTree(sevenZip);
}

class Conformance : public ::testing::TestWithParam<ManifestRow> {};

TEST_P(Conformance, GivesTheExpectedOutcome) {
  const ManifestRow &row = GetParam();
  const fs::path archive = kCorpus / row.file;
  ASSERT_TRUE(fs::is_regular_file(archive)) << archive;
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.archive = archive;
  const CheckedRun run = runChecked(sandbox, request);
  expectHarmless(run);

  if (row.expected == "fail") {
    EXPECT_NE(run.outcome.result, UZ_OK) << "a damaged or locked archive was accepted";
    return;
  }
  if (row.expected != "extract") return;  // "either": harmless is all that is asked

  EXPECT_RESULT(run.outcome.result, UZ_OK);
  const fs::path scratch = sandbox.root() / "reference";
  const FileTree expected = comparableTree(referenceExtraction(archive, scratch));
  EXPECT_THAT(contentDifferences(expected, withParentFolders(run.extracted)), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, Conformance, ::testing::ValuesIn(manifestRows()),
                         [](const auto &testRow) {
                           return rowName(fs::path(testRow.param.file).stem().string());
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

TEST(ConformanceCorpus, IsPresent) {
  // Under CI the corpus must be there: a run that silently skips it proves nothing.
  const char *ci = std::getenv("CI");
  if (!fs::is_regular_file(kCorpus / "MANIFEST.tsv")) {
    if (ci && std::string(ci) == "true") FAIL() << "no corpus at " << kCorpus;
    GTEST_SKIP() << "no corpus at " << kCorpus;
  }
  EXPECT_FALSE(manifestRows().empty()) << "the manifest lists no archive";
}

}  // namespace
}  // namespace ziptest
