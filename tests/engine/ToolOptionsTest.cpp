// The command-line tool's options, run as a user runs them, without a
// terminal: what each prints and what lands on disk.
#include <filesystem>
#include <sstream>

#include "EncryptedZip.h"
#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A size of 1000 keeps the percentage sums in the listing test simple, and one repeated letter
// makes the packed size clearly smaller.
const std::string kBravo(1000, 'b');

// Three files, two of them in a folder that has its own entry.
std::string threeFiles() {
  // The sizes are 6, 0, 1000 and 8 bytes, 1014 together. The listing test has these numbers
  // written into its expected text, so a change here must be carried over there.
  return buildZip({fileEntry("a.txt", "alpha\n"), folderEntry("docs/"),
                   fileEntry("docs/b.txt", kBravo, kDeflated),
                   fileEntry("docs/c.log", "charlie\n")});
}

// One line of the tool's standard output: code, message and archive, parted by tabs. The archive
// is expected exactly as it was given on the command line, so a relative path stays relative.
std::string resultLine(int code, const std::string &text, const fs::path &archive) {
  return std::to_string(code) + "\t" + text + "\t" + archive.string() + "\n";
}

// The message for a run with result 0 that writes files; a run with -t has a different one for the
// same code.
const std::string kExtracted = "All entries were extracted and verified.";

// Base of all the fixtures below. Each test gets its own sandbox with the three-file archive in
// it, runs the tool as a separate process and then compares exit status, both output streams and
// the destination folder.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override { archive_ = sandbox_.writeArchive(threeFiles()); }

  // Runs the tool in the destination folder, with no password in the environment
  // unless `environment` sets one.
  SeparateOutput tool(std::vector<std::string> arguments,
                      std::vector<std::string> environment = {}) const {
    // The program's own path has to be the first word of the command, ahead of its arguments.
    arguments.insert(arguments.begin(), ORBISK_UNZIP_TOOL);
    // The bare name, with no "=value", clears a password inherited from whoever runs the tests. It
    // goes in front so that a caller's "ORBISK_PASSWORD=right" comes after it and still takes
    // effect.
    environment.insert(environment.begin(), "ORBISK_PASSWORD");
    return runWithoutTerminal(arguments, {sandbox_.destination(), environment});
  }

  // Folders are listed as well as files, without a trailing slash. Tests compare the order too, so
  // their expected lists are in path order, such as "docs" before "docs/b.txt".
  std::vector<std::string> onDisk() const { return paths(sandbox_.destinationTree()); }
  // Reads the destination afresh on each call, so it shows the state after the latest run.
  std::optional<std::string> fileOnDisk(const std::string &path) const {
    return fileAt(sandbox_.destinationTree(), path);
  }
  std::string destination() const { return sandbox_.destination().string(); }

  Sandbox sandbox_;
  fs::path archive_;
};

// The names a rows-only listing (-l -q) shows: what follows the CRC-32 column.
std::vector<std::string> listedNames(const std::string &listing) {
  // A name starts at column 70: 10 for the size, 12 for the packed size, 7 for the saving, 13 for
  // the method with its gap, 16 for the time and 12 for the CRC-32 with the gaps around it. A line
  // too short to hold a name is kept with a mark instead of being dropped, so a stray heading or
  // message makes the comparison fail and shows its text.
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    names.push_back(line.size() > 70 ? line.substr(70) : "<short line: " + line + ">");
  return names;
}

std::string padLeft(uint64_t value, size_t width) {
  std::string text = std::to_string(value);
  // The widths are unsigned, so the comparison comes first: 12345 in a width of 4 would otherwise
  // wrap round to a huge count of spaces. It is returned unpadded instead, while 6 in a width of 4
  // becomes three spaces and the digit.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

TEST_F(Tool, ListShowsEveryEntryAndTheirTotalAndWritesNothing) {
  // Measured here and not written as a number, since the packed size depends on the compression
  // library in use.
  const uint64_t packed = compress(kDeflated, kBravo).size();
  // The saving in tenths of a percent, cut down to whole percent. If 1000 bytes packed to 17, this
  // would be 983 / 10 = 98.
  const uint64_t saved = (1000 - packed * 1000 / 1000) / 10;
  char bravoCrc[9];
  // Eight hexadecimal digits and the terminating zero.
  std::snprintf(bravoCrc, sizeof bravoCrc, "%08x", crc32Of(kBravo));
  char alphaCrc[9], charlieCrc[9];
  std::snprintf(alphaCrc, sizeof alphaCrc, "%08x", crc32Of("alpha\n"));
  std::snprintf(charlieCrc, sizeof charlieCrc, "%08x", crc32Of("charlie\n"));
  // The two stored files take as much room packed as unpacked, 6 and 8 bytes; the folder adds
  // nothing.
  const uint64_t totalPacked = 6 + packed + 8;
  // Floating point is needed so that the saving itself is rounded down. With 31 bytes packed of
  // 1014 the share is 3.06%, the saving 96.94% and the result 96; whole-number division would cut
  // the share to 3 and give 97.
  const uint64_t totalSaved =
      static_cast<uint64_t>(100 - static_cast<double>(totalPacked) * 100 / 1014);

  const SeparateOutput run = tool({"-l", archive_.string()});

  EXPECT_EQ(run.exitCode, 0);
  // The text is compared whole, so column widths and the heading are fixed as well as the values.
  // In the last row 39 spaces after the two-space gap reach column 70, which puts "4 entries"
  // under the names; the folder counts as one of the four.
  EXPECT_EQ(run.out,
            "      Size  Compressed  Saved  Method     Modified          CRC-32    Name\n"
            "         6           6     0%  Stored     2021-06-15 12:30  " +
                std::string(alphaCrc) +
                "  a.txt\n"
                "         0           0     0%  Stored     2021-06-15 12:30  00000000  docs/\n"
                "      1000  " +
                padLeft(packed, 10) + "  " + padLeft(saved, 4) +
                "%  Deflated   2021-06-15 12:30  " + bravoCrc +
                "  docs/b.txt\n"
                "         8           8     0%  Stored     2021-06-15 12:30  " +
                charlieCrc +
                "  docs/c.log\n"
                "      1014  " +
                padLeft(totalPacked, 10) + "  " + padLeft(totalSaved, 4) + "%  " +
                std::string(39, ' ') + "4 entries\n");
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(onDisk(), IsEmpty());
}

TEST_F(Tool, ListMarksLinksAndEncryptedEntries) {
  const fs::path archive = sandbox_.root() / "marked.zip";
  // One entry is encrypted and one is not, in the same archive, so the mark has to be decided for
  // each entry. The tool is given no password below: names and marks must be available without
  // one.
  writeEncryptedZip(archive, {{"secret.txt", "s\n", Encryption::Aes256}, {"plain.txt", "p\n"}},
                    "right", "wrong");
  sandbox_.write("link.zip", buildZip({symlinkEntry("link", "a.txt")}));

  const SeparateOutput sealed = tool({"-l", "-q", archive.string()});
  const SeparateOutput linked = tool({"-l", "-q", (sandbox_.root() / "link.zip").string()});

  // The marks are part of the text after the CRC-32 column, so listedNames returns them together
  // with the name.
  EXPECT_THAT(listedNames(sealed.out), ElementsAreArray({"secret.txt (encrypted)", "plain.txt"}));
  EXPECT_THAT(listedNames(linked.out), ElementsAreArray({"link (link)"}));
}

// The file exists but is no ZIP, which gives UZ_BAD_ARCHIVE, whereas a path with nothing there
// gives UZ_NO_ARCHIVE in ToolQuiet. The whole output is compared, so a table heading printed
// before the failure would be noticed.
TEST_F(Tool, ListOfAFileThatIsNoArchivePrintsItsResultLineOnly) {
  const fs::path notZip = sandbox_.write("notes.zip", "just some text\n");
  const SeparateOutput run = tool({"-l", notZip.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            resultLine(UZ_BAD_ARCHIVE, Wiz_ResultMessage(UZ_BAD_ARCHIVE), notZip.string()));
}

// Which entries NAMEs after the archive and -x patterns take, listed and extracted.
struct SelectionRow {
  std::string label;
  std::vector<std::string> selection;  // after the archive
  // Names as the archive stores them and in its order, with the slash at the end of a folder's
  // name.
  std::vector<std::string> listed;
  // This can hold more than `listed`: taking "docs/c.log" alone still creates "docs" on disk.
  std::vector<std::string> onDisk;  // with the folders made for them
};
PRINT_ROW_BY_LABEL(SelectionRow)

class ToolSelection : public Tool, public ::testing::WithParamInterface<SelectionRow> {
 protected:
  // Puts the archive after the leading options and the row's selection after the archive, so that
  // both tests below use the same selection and differ in their options.
  std::vector<std::string> arguments(std::vector<std::string> leading) const {
    leading.push_back(archive_.string());
    leading.insert(leading.end(), GetParam().selection.begin(), GetParam().selection.end());
    return leading;
  }
};

TEST_P(ToolSelection, ListsTheSelectedEntries) {
  // With -l the first operand is the archive and no destination is given; what follows it are
  // entry names.
  const SeparateOutput run = tool(arguments({"-l", "-q"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(listedNames(run.out), ElementsAreArray(GetParam().listed));
  EXPECT_THAT(onDisk(), IsEmpty());
}

TEST_P(ToolSelection, ExtractsTheSelectedEntries) {
  // The destination goes through -d here. Given as the first operand instead, it would turn the
  // words after the archive into further archives, as in the test with two archives below.
  const SeparateOutput run = tool(arguments({"-d", destination()}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // This holds for the row that matches nothing too: an empty selection is a success with the
  // usual message.
  EXPECT_EQ(run.out, resultLine(0, kExtracted, archive_));
  EXPECT_THAT(onDisk(), ElementsAreArray(GetParam().onDisk));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ToolSelection,
    ::testing::Values(SelectionRow{"Everything",
                                   {},
                                   {"a.txt", "docs/", "docs/b.txt", "docs/c.log"},
                                   {"a.txt", "docs", "docs/b.txt", "docs/c.log"}},
                      SelectionRow{
                          "OneName", {"docs/c.log"}, {"docs/c.log"}, {"docs", "docs/c.log"}},
                      SelectionRow{"WildcardAlsoMatchesTheSlash",
                                   {"*.txt"},
                                   {"a.txt", "docs/b.txt"},
                                   {"a.txt", "docs", "docs/b.txt"}},
                      SelectionRow{"SeveralNames",
                                   {"a.txt", "docs/c.*"},
                                   {"a.txt", "docs/c.log"},
                                   {"a.txt", "docs", "docs/c.log"}},
                      SelectionRow{"Excluded",
                                   {"-x", "*.log"},
                                   {"a.txt", "docs/", "docs/b.txt"},
                                   {"a.txt", "docs", "docs/b.txt"}},
                      SelectionRow{"ExcludedTwice",
                                   {"-x", "*.log", "--exclude=a.*"},
                                   {"docs/", "docs/b.txt"},
                                   {"docs", "docs/b.txt"}},
                      SelectionRow{"NameAndExcluded",
                                   {"docs/*", "-x", "*.log"},
                                   {"docs/", "docs/b.txt"},
                                   {"docs", "docs/b.txt"}},
                      SelectionRow{"NothingMatches", {"none"}, {}, {}}),
    [](const auto &row) { return rowName(row.param.label); });

TEST_F(Tool, ExtractsEveryArchiveAfterTheDestinationWithOneLineEach) {
  const fs::path second = sandbox_.write("second.zip", buildZip({fileEntry("z.txt", "zulu\n")}));
  // Both archives go into the same destination, and their result lines come in the order of the
  // command line.
  const SeparateOutput run = tool({destination(), archive_.string(), second.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, resultLine(0, kExtracted, archive_) + resultLine(0, kExtracted, second));
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(onDisk(), ElementsAreArray({"a.txt", "docs", "docs/b.txt", "docs/c.log", "z.txt"}));
  EXPECT_EQ(fileOnDisk("docs/b.txt"), kBravo);
}

TEST_F(Tool, FlatPutsEveryFileIntoTheDestinationItself) {
  const SeparateOutput run = tool({"-e", destination(), archive_.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The entry "docs/" leaves no folder behind, and the files below it lose that part of their
  // names.
  EXPECT_THAT(onDisk(), ElementsAreArray({"a.txt", "b.txt", "c.log"}));
  EXPECT_EQ(fileOnDisk("b.txt"), kBravo);
}

TEST_F(Tool, TestChecksEveryEntryAndWritesNothing) {
  // The same check runs twice, since -v may add lines to standard error but must leave standard
  // output unchanged for scripts that read it.
  const SeparateOutput quiet = tool({"-t", archive_.string()});
  const SeparateOutput verbose = tool({"-t", "-v", archive_.string()});

  EXPECT_EQ(quiet.exitCode, 0);
  // The message says decoded and not extracted, though the code is 0 as for an extraction.
  EXPECT_EQ(quiet.out, resultLine(0, "All entries were decoded and verified.", archive_));
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(verbose.out, quiet.out);
  EXPECT_THAT(verbose.err, HasSubstr("    testing: docs/b.txt  OK\n"));
  EXPECT_THAT(onDisk(), IsEmpty());
}

TEST_F(Tool, TestNamesTheDamagedEntry) {
  EntrySpec damaged = fileEntry("docs/b.txt", kBravo, kDeflated);
  // Flipping one bit gives a checksum that is sure to differ, while the compressed data stays
  // valid. The entry therefore decodes to the end and fails at the comparison of checksums.
  damaged.crc = crc32Of(kBravo) ^ 1;
  const fs::path archive =
      sandbox_.write("damaged.zip", buildZip({fileEntry("a.txt", "alpha\n"), damaged}));

  const SeparateOutput run = tool({"-t", "-v", archive.string()});

  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, resultLine(UZ_BAD_DATA, Wiz_ResultMessage(UZ_BAD_DATA), archive));
  EXPECT_THAT(run.err, HasSubstr("docs/b.txt: the data is damaged"));
  // The good entry is still reported as such, although the archive as a whole fails.
  EXPECT_THAT(run.err, HasSubstr("    testing: a.txt  OK\n"));
  EXPECT_THAT(onDisk(), IsEmpty());
}

// A good and a missing archive with each quiet level, with and without -v.
struct QuietRow {
  std::string label;
  std::vector<std::string> options;
  bool goodLine;     // the result line of the good archive is printed
  bool missingLine;  // and that of the missing one
  bool entryLines;   // -v prints the entries extracted
  bool problemLine;  // -v prints why the missing archive failed
};
PRINT_ROW_BY_LABEL(QuietRow)

class ToolQuiet : public Tool, public ::testing::WithParamInterface<QuietRow> {};

// The missing archive comes last, after the good one has been extracted, so one run yields a
// success and a failure for each level to show or hide.
TEST_P(ToolQuiet, PrintsWhatItsLevelLetThrough) {
  const QuietRow &row = GetParam();
  const fs::path missing = sandbox_.root() / "missing.zip";
  std::vector<std::string> arguments = row.options;
  arguments.insert(arguments.end(), {destination(), archive_.string(), missing.string()});

  const SeparateOutput run = tool(arguments);

  // The status tells of the failure even at the levels that print nothing, which leaves it as a
  // script's one sign there.
  EXPECT_EQ(run.exitCode, 1);
  const std::string missingLine =
      resultLine(UZ_NO_ARCHIVE, Wiz_ResultMessage(UZ_NO_ARCHIVE), missing);
  // With both flags false this expects empty output, so a line that should be silenced fails the
  // test just as a lost one does.
  EXPECT_EQ(run.out, (row.goodLine ? resultLine(0, kExtracted, archive_) : "") +
                         (row.missingLine ? missingLine : ""));
  // The search result is compared with the flag, which checks that the line is absent as well as
  // that it is present.
  EXPECT_EQ(run.err.find("  extracted: a.txt\n") != std::string::npos, row.entryLines) << run.err;
  EXPECT_EQ(run.err.find(missing.string() + ": cannot open archive") != std::string::npos,
            row.problemLine)
      << run.err;
  // Quiet levels change what is printed, not what is extracted, and the failure of the other
  // archive takes nothing away.
  EXPECT_THAT(onDisk(), ElementsAreArray({"a.txt", "docs", "docs/b.txt", "docs/c.log"}));
}

// One -q hides successes and keeps failures; a second hides those as well. With -v, one -q drops
// the lines about entries but keeps the reason for a failure, and two leave nothing of either.
// "-qq", "-q -q" and "--quiet" are different spellings of the same counting.
INSTANTIATE_TEST_SUITE_P(
    Levels, ToolQuiet,
    ::testing::Values(QuietRow{"Default", {}, true, true, false, false},
                      QuietRow{"Quiet", {"-q"}, false, true, false, false},
                      QuietRow{"QuieterStill", {"-qq"}, false, false, false, false},
                      QuietRow{"Verbose", {"-v"}, true, true, true, true},
                      QuietRow{"VerboseQuiet", {"-v", "--quiet"}, false, true, false, true},
                      QuietRow{
                          "VerboseQuieterStill", {"-v", "-q", "-q"}, false, false, false, false}),
    [](const auto &row) { return rowName(row.param.label); });

// What becomes of a file the archive holds too.
struct ExistingRow {
  std::string label;
  std::vector<std::string> options;
  std::string content;  // of a.txt afterwards
  // The result for the archive as a whole, from which both the exit status and the expected
  // message follow.
  int result;
};
PRINT_ROW_BY_LABEL(ExistingRow)

class ToolExisting : public Tool, public ::testing::WithParamInterface<ExistingRow> {};

TEST_P(ToolExisting, IsReplacedOrKeptAsTheOptionsSay) {
  // The other entries have nothing in their way, so the run mixes one existing file with new ones.
  writeFile(sandbox_.destination() / "a.txt", "old\n");
  std::vector<std::string> arguments = GetParam().options;
  arguments.insert(arguments.end(), {destination(), archive_.string()});

  const SeparateOutput run = tool(arguments);

  const int result = GetParam().result;
  // A skipped file counts as a failure for the exit status: UZ_SKIPPED gives 1, not 0.
  EXPECT_EQ(run.exitCode, result == UZ_OK ? 0 : 1);
  EXPECT_EQ(run.out, resultLine(result, Wiz_ResultMessage(result), archive_));
  EXPECT_EQ(fileOnDisk("a.txt"), GetParam().content);
  // Keeping one file must not stop the rest from being extracted.
  EXPECT_EQ(fileOnDisk("docs/b.txt"), kBravo);
}

// With no option and no terminal to ask at, the file is replaced, the same outcome as with -o.
INSTANTIATE_TEST_SUITE_P(
    Modes, ToolExisting,
    ::testing::Values(ExistingRow{"Default", {}, "alpha\n", UZ_OK},
                      ExistingRow{"Overwrite", {"-o"}, "alpha\n", UZ_OK},
                      ExistingRow{"KeepExisting", {"-n"}, "old\n", UZ_SKIPPED},
                      ExistingRow{"KeepExistingLong", {"--keep-existing"}, "old\n", UZ_SKIPPED}),
    [](const auto &row) { return rowName(row.param.label); });

// Where the password of an encrypted entry comes from, with no terminal to ask.
struct PasswordRow {
  std::string label;
  // The word may be an argument of its own or the end of one, as in "--password-file=FILE".
  std::vector<std::string> options;  // "FILE" stands for a file holding `fileHolds`
  std::string fileHolds;
  std::vector<std::string> environment;
  bool decrypted;
  bool warned;  // about a password on the command line
};
PRINT_ROW_BY_LABEL(PasswordRow)

class ToolPassword : public Tool, public ::testing::WithParamInterface<PasswordRow> {};

TEST_P(ToolPassword, DecryptsWithThePasswordGiven) {
  const PasswordRow &row = GetParam();
  const fs::path archive = sandbox_.root() / "sealed.zip";
  // Both kinds of encryption are covered by one password, and the plain entry shows what happens
  // to the rest of the archive when that password is wrong or absent.
  writeEncryptedZip(archive,
                    {{"secret.txt", "the secret\n", Encryption::Aes256},
                     {"old-secret.txt", "an old secret\n", Encryption::Traditional},
                     {"plain.txt", "plain\n"}},
                    "right", "wrong");
  // Written for each row, also for those that never name it; it is then an empty file that the
  // tool is not told about.
  const fs::path file = sandbox_.write("password.txt", row.fileHolds);
  std::vector<std::string> arguments;
  // Taken by value because the row is constant and the placeholder is replaced in the copy. The
  // search is case-sensitive, so the "file" in the option's own name is left alone.
  for (std::string option : row.options) {
    if (const size_t at = option.find("FILE"); at != std::string::npos)
      option.replace(at, 4, file.string());
    arguments.push_back(option);
  }
  arguments.insert(arguments.end(), {destination(), archive.string()});

  const SeparateOutput run = tool(arguments, row.environment);

  const int result = row.decrypted ? UZ_OK : UZ_PASSWORD;
  EXPECT_EQ(run.exitCode, row.decrypted ? 0 : 1);
  EXPECT_EQ(run.out, resultLine(result, Wiz_ResultMessage(result), archive));
  // The searched text contains the line break at which the tool wraps its warning, so wrapping it
  // elsewhere means changing this string.
  EXPECT_EQ(run.err.find("can read a password given on the\ncommand line") != std::string::npos,
            row.warned)
      << run.err;
  if (row.decrypted) {
    EXPECT_THAT(onDisk(), ElementsAreArray({"old-secret.txt", "plain.txt", "secret.txt"}));
    EXPECT_EQ(fileOnDisk("secret.txt"), "the secret\n");
    EXPECT_EQ(fileOnDisk("old-secret.txt"), "an old secret\n");
  } else {
    // The encrypted entries leave nothing behind, not even empty files, while the plain one is
    // extracted.
    EXPECT_THAT(onDisk(), ElementsAreArray({"plain.txt"}));
  }
}

// A line end after the password is not part of it, so "right", "right\n" and "right\r\n" in the
// file all decrypt. A file or a command-line password takes precedence over the environment, which
// the rows show by putting a wrong one there. The warning follows from using the command line,
// even when the password is correct. With no source and no terminal the run ends with UZ_PASSWORD.
INSTANTIATE_TEST_SUITE_P(
    Sources, ToolPassword,
    ::testing::Values(
        PasswordRow{"File", {"--password-file", "FILE"}, "right\n", {}, true, false},
        PasswordRow{"FileWithoutLineEnd", {"--password-file=FILE"}, "right", {}, true, false},
        PasswordRow{
            "FileWithWindowsLineEnd", {"--password-file", "FILE"}, "right\r\n", {}, true, false},
        PasswordRow{"Environment", {}, "", {"ORBISK_PASSWORD=right"}, true, false},
        PasswordRow{"FileBeforeEnvironment",
                    {"--password-file", "FILE"},
                    "right\n",
                    {"ORBISK_PASSWORD=wrong"},
                    true,
                    false},
        PasswordRow{"CommandLineWithAWarning", {"-p", "right"}, "", {}, true, true},
        PasswordRow{"CommandLineBeforeEnvironment",
                    {"--password=right"},
                    "",
                    {"ORBISK_PASSWORD=wrong"},
                    true,
                    true},
        PasswordRow{"WrongInTheFile", {"--password-file", "FILE"}, "wrong\n", {}, false, false},
        PasswordRow{"NoneAndNoTerminal", {}, "", {}, false, false}),
    [](const auto &row) { return rowName(row.param.label); });

// Command lines that are wrong: the error on standard error, status 2, nothing done.
struct WrongRow {
  std::string label;
  std::vector<std::string> arguments;  // "DEST" and "ARCHIVE" stand for the sandbox's
  // The start is enough because some errors are followed by longer text, such as the usage after a
  // missing archive.
  std::string error;                   // how standard error starts
};
PRINT_ROW_BY_LABEL(WrongRow)

class ToolCommandLine : public Tool, public ::testing::WithParamInterface<WrongRow> {};

TEST_P(ToolCommandLine, SaysWhatIsWrongAndExtractsNothing) {
  std::vector<std::string> arguments;
  // A placeholder counts when it is the whole argument, unlike "FILE" in the password rows, which
  // is also found inside one.
  for (const std::string &argument : GetParam().arguments)
    arguments.push_back(argument == "DEST"      ? destination()
                        : argument == "ARCHIVE" ? archive_.string()
                                                : argument);
  const SeparateOutput run = tool(arguments);
  // Status 2 sets a wrong command line apart from an archive that failed, which gives 1. Standard
  // output stays empty, so no result line is printed for an archive that was never tried.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, StartsWith(GetParam().error));
  EXPECT_THAT(onDisk(), IsEmpty());
}

// Ends the errors that point to the help. It is a std::string so that the literals in the rows can
// be joined to it with "+".
const std::string kTryHelp = "Try 'orbisk-unzip --help'.\n";

// Each row is meant to have one thing wrong. "-j" stands last so that no word is left to be its
// value, and TwoPasswords names the archive as its password file because that file exists, which
// leaves the conflict as the error. A missing password file is reported with the system's reason
// and without the hint to the help.
INSTANTIATE_TEST_SUITE_P(
    Errors, ToolCommandLine,
    ::testing::Values(
        WrongRow{"UnknownOption",
                 {"--bogus", "DEST", "ARCHIVE"},
                 "orbisk-unzip: unknown option --bogus\n" + kTryHelp},
        WrongRow{"UnknownShortOption",
                 {"-Z", "DEST", "ARCHIVE"},
                 "orbisk-unzip: unknown option -Z\n" + kTryHelp},
        WrongRow{"NoArchive",
                 {"DEST"},
                 "orbisk-unzip: a DESTINATION and at least one ARCHIVE are needed\nUsage: "},
        WrongRow{"ValueMissing",
                 {"DEST", "ARCHIVE", "-j"},
                 "orbisk-unzip: option -j needs a value\n" + kTryHelp},
        WrongRow{"ListAndTest",
                 {"-l", "-t", "ARCHIVE"},
                 "orbisk-unzip: -l and -t exclude each other\n" + kTryHelp},
        WrongRow{"KeepAndOverwrite",
                 {"-n", "-o", "DEST", "ARCHIVE"},
                 "orbisk-unzip: -n and -o exclude each other\n" + kTryHelp},
        WrongRow{"ListWithADestination",
                 {"-l", "-d", "DEST", "ARCHIVE"},
                 "orbisk-unzip: -l and -t write nothing and take no DESTINATION\n" + kTryHelp},
        WrongRow{"ListWithoutArchive", {"-l"}, "orbisk-unzip: an ARCHIVE is needed\n" + kTryHelp},
        WrongRow{"TwoPasswords",
                 {"-p", "x", "--password-file", "ARCHIVE", "DEST", "ARCHIVE"},
                 "orbisk-unzip: -p and --password-file exclude each other\n" + kTryHelp},
        WrongRow{"PasswordFileMissing",
                 {"--password-file", "/nonexistent/pw", "DEST", "ARCHIVE"},
                 "orbisk-unzip: cannot read the password file /nonexistent/pw: No such file or "
                 "directory\n"}),
    [](const auto &row) { return rowName(row.param.label); });

TEST_F(Tool, TakesWhatFollowsTwoDashesAsOperands) {
  // The tool runs in the destination folder, so the copy can be named without a path. Before "--",
  // "-x.zip" would be read as the option -x with the pattern ".zip".
  fs::copy_file(archive_, sandbox_.destination() / "-x.zip");
  const SeparateOutput run = tool({"--", ".", "-x.zip"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, resultLine(0, kExtracted, "-x.zip"));
  // The copied archive lies in the destination itself and so appears beside what was extracted
  // from it.
  EXPECT_THAT(onDisk(), ElementsAreArray({"-x.zip", "a.txt", "docs", "docs/b.txt", "docs/c.log"}));
}

TEST_F(Tool, HelpDescribesEveryOption) {
  const SeparateOutput run = tool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // Most strings begin with a line break so that an option must start its line and a mention
  // inside a sentence does not count. The space or line break at the end keeps a longer option
  // name from matching.
  for (const char *option :
       {"\n  -l, --list ", "\n  -t, --test ", "\n  -d, --destination=DIR ",
        "\n  -x, --exclude=PATTERN ", "\n  -n, --keep-existing ", "\n  -o, --overwrite ",
        "\n  -e, --flat ", "\n  -q, --quiet ", "\n  -v ", "\n  -j THREADS ",
        "\n  -p, --password=PASSWORD\n", "\n      --password-file=FILE\n", "ORBISK_PASSWORD",
        "\nUsage: orbisk-unzip [OPTION...] DESTINATION ARCHIVE...\n"})
    EXPECT_THAT("\n" + run.out, HasSubstr(option));
}

}  // namespace
}  // namespace ziptest
