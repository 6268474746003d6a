// The command-line tool on a terminal: the progress line it redraws on
// standard error, and the password it asks for without echo.
#include <filesystem>

#include "EncryptedZip.h"
#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A terminal turns each line end into a carriage return and a line feed.
std::string shownLine(int code, const std::string &text, const fs::path &archive) {
  return std::to_string(code) + "\t" + text + "\t" + archive.string() + "\r\n";
}

const std::string kExtracted = "All entries were extracted and verified.";

class ToolOnATerminal : public ::testing::Test {
 protected:
  ProgramResult onTerminal(std::vector<std::string> arguments,
                           const std::vector<TerminalCue> &cues = {}) const {
    arguments.insert(arguments.begin(), ORBISK_UNZIP_TOOL);
    return runOnTerminal(arguments, cues, {sandbox_.root(), {"ORBISK_PASSWORD"}});
  }
  std::optional<std::string> fileOnDisk(const std::string &path) const {
    return fileAt(sandbox_.destinationTree(), path);
  }
  std::string destination() const { return sandbox_.destination().string(); }

  Sandbox sandbox_;
};

// One line per redraw: bytes done of the total, the share, the rate and the entry.
const std::string kProgressLine =
    "\r"
    R"([0-9.]+ (B|KiB|MiB) of 8\.0 MiB \([0-9]+%\), [0-9.]+ (B|KiB|MiB|GiB)/s: big\.bin)";

TEST_F(ToolOnATerminal, ShowsTheProgressLineAndErasesItBeforeTheResult) {
  const std::string content = sampleText(8u << 20);
  const fs::path archive =
      sandbox_.writeArchive(buildZip({fileEntry("big.bin", content, kDeflated)}));

  const ProgramResult run = onTerminal({"-j", "1", destination(), archive.string()});

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.output, ContainsRegex(kProgressLine));
  // The last line drawn is blanked out, no more and no less, and the result
  // line starts at the left margin.
  const std::string result = shownLine(0, kExtracted, archive);
  ASSERT_THAT(run.output, EndsWith(result));
  const std::string drawn = run.output.substr(0, run.output.size() - result.size());
  const size_t blank = drawn.size() < 2 ? std::string::npos : drawn.rfind('\r', drawn.size() - 2);
  ASSERT_NE(blank, std::string::npos) << drawn;
  const size_t line = drawn.rfind('\r', blank - 1);
  ASSERT_NE(line, std::string::npos) << drawn;
  std::string blanked(blank - line + 1, ' ');
  blanked.front() = blanked.back() = '\r';
  EXPECT_EQ(drawn.substr(blank), blanked) << drawn;
  EXPECT_EQ(fileOnDisk("big.bin"), content);
}

TEST_F(ToolOnATerminal, LeadsTheLineWithTheArchiveNumberWhenThereAreSeveral) {
  const std::string content = sampleText(8u << 20);
  const fs::path first = sandbox_.write("first.zip", buildZip({fileEntry("big.bin", content)}));
  const fs::path second =
      sandbox_.write("second.zip", buildZip({fileEntry("big.bin", content, kDeflated)}));
  const ProgramResult run = onTerminal({destination(), first.string(), second.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.output, ContainsRegex("\r"
                                        R"(\[1/2\] [0-9.]+ (B|KiB|MiB) of 8\.0 MiB)"));
  EXPECT_THAT(run.output, ContainsRegex("\r"
                                        R"(\[2/2\] [0-9.]+ (B|KiB|MiB) of 8\.0 MiB)"));
}

TEST_F(ToolOnATerminal, QuietShowsNoProgressLine) {
  const fs::path archive =
      sandbox_.writeArchive(buildZip({fileEntry("big.bin", sampleText(8u << 20), kDeflated)}));
  const ProgramResult run = onTerminal({"-q", destination(), archive.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
}

TEST(ToolWithoutATerminal, ShowsNoProgressLine) {
  Sandbox sandbox;
  const fs::path archive =
      sandbox.writeArchive(buildZip({fileEntry("big.bin", sampleText(8u << 20), kDeflated)}));
  const SeparateOutput run =
      runWithoutTerminal({ORBISK_UNZIP_TOOL, sandbox.destination().string(), archive.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "0\t" + kExtracted + "\t" + archive.string() + "\n");
  EXPECT_EQ(run.err, "");
}

class ToolAsksForThePassword : public ToolOnATerminal {
 protected:
  void SetUp() override {
    archive_ = sandbox_.root() / "sealed.zip";
    writeEncryptedZip(archive_,
                      {{"secret.txt", "the secret\n", Encryption::Aes256},
                       {"old-secret.txt", "an old secret\n", Encryption::Traditional},
                       {"plain.txt", "plain\n"}},
                      "right", "wrong");
  }
  fs::path archive_;
};

TEST_F(ToolAsksForThePassword, WithoutEchoOnceForAllEntriesThatTakeIt) {
  const ProgramResult run = onTerminal({destination(), archive_.string()},
                                       {{"Enter password for secret.txt: ", "right\n"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("right")));
  EXPECT_THAT(run.output, Not(HasSubstr("Enter password for old-secret.txt")));
  EXPECT_THAT(run.output, HasSubstr(shownLine(0, kExtracted, archive_)));
  EXPECT_EQ(fileOnDisk("secret.txt"), "the secret\n");
  EXPECT_EQ(fileOnDisk("old-secret.txt"), "an old secret\n");
}

TEST_F(ToolAsksForThePassword, AgainAfterAWrongOne) {
  const ProgramResult run =
      onTerminal({destination(), archive_.string()},
                 {{"Enter password for secret.txt: ", "wrong\n"},
                  {"Wrong password; enter password for secret.txt: ", "right\n"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(fileOnDisk("secret.txt"), "the secret\n");
  EXPECT_EQ(fileOnDisk("old-secret.txt"), "an old secret\n");
}

TEST_F(ToolAsksForThePassword, AndAnEmptyAnswerLeavesTheEntryOut) {
  const ProgramResult run = onTerminal(
      {"-t", archive_.string()},
      {{"Enter password for secret.txt: ", "\n"}, {"Enter password for old-secret.txt: ", "\n"}});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr(shownLine(UZ_PASSWORD, Wiz_ResultMessage(UZ_PASSWORD), archive_)));
}

TEST_F(ToolAsksForThePassword, NotWhenOneIsGiven) {
  const ProgramResult run = onTerminal({"-p", "right", destination(), archive_.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("Enter password")));
  EXPECT_EQ(fileOnDisk("secret.txt"), "the secret\n");
}

}  // namespace
}  // namespace ziptest
