// Archives named on the command line, as `Orbisk [FILE...]` and a file manager's Open With give
// them: listed as Choose Files lists them, other names left out and said so once.
#include <QFile>

#include "Processes.h"
#include "ProgramFixture.h"
#include "batch/CommandLine.h"

namespace {

// One row of the table. The order of listed does not matter, as the test sorts it, but leftOut has
// to follow the order of arguments, because the message is compared as one text.
struct CommandLineCase {
  const char *name;
  std::vector<const char *> arguments;  // relative to the test's folder, made absolute
  std::vector<const char *> listed;     // relative to the test's folder
  std::vector<const char *> leftOut;    // as given on the command line
};

// GoogleTest finds this by the argument's type, so a failing row is reported by its name and not
// as a dump of the struct's bytes.
void PrintTo(const CommandLineCase &row, std::ostream *out) {
  *out << row.name;
}

class ArchivesOnTheCommandLine : public ProgramTest,
                                 public testing::WithParamInterface<CommandLineCase> {
 protected:
  // The base SetUp comes first because root_ is used for every path below. All files are made for
  // each row, including those its arguments don't name.
  void SetUp() override {
    ProgramTest::SetUp();
    // The contents are no zip data, yet a.zip and set.zip.001 are expected in the list, so these
    // are taken by name and by being files, without a look at their bytes.
    for (const char *name : {"a.zip", "b.zip", "c one.zip", "ünï cödé.zip", "UPPER.ZIP",
                             "notes.txt", "set.zip.001", "set.zip.002", "set.z01"})
      WriteFile(root_ + "/archives/" + name, "not opened here");
    // Kinds of zip archive by their first bytes: a local header, the end record of an empty one.
    WriteFile(root_ + "/archives/report.docx", QByteArray("PK\x03\x04not opened here", 19));
    // 4 signature bytes and 18 zeros give 22 bytes, the size of an end record without a comment,
    // which is a complete archive with no entries.
    WriteFile(root_ + "/archives/empty.odt", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // Two bytes are fewer than the four of a signature, so the check has to cope with a file that
    // ends early and answer no.
    WriteFile(root_ + "/archives/short.jar", "PK");
    // Later pieces of a split set may start with a local header too.
    WriteFile(root_ + "/archives/cut.zip.002", QByteArray("PK\x03\x04not opened here", 19));
    // The same bytes as report.docx, which is listed. Here the name of a later piece has to
    // outweigh them.
    WriteFile(root_ + "/archives/cut.z01", QByteArray("PK\x03\x04not opened here", 19));
    // A folder whose name passes as an archive's, so the name alone is not enough to be listed.
    ASSERT_TRUE(QDir().mkpath(root_ + "/archives/folder.zip"));
  }
};

// Each row makes one call with all its arguments, then compares the whole list and the whole
// message, so an extra entry fails as surely as an absent one.
TEST_P(ArchivesOnTheCommandLine, AreListedAsChooseFilesListsThem) {
  QList<QByteArray> arguments;
  for (const char *argument : GetParam().arguments)
    arguments << QFile::encodeName(root_ + '/' + argument);
  QStringList expected;
  for (const char *path : GetParam().listed) expected << root_ + '/' + path;
  // Compares by character code, so the row with UPPER.ZIP expects it before a.zip, whatever order
  // the row is written in. Duplicates stay.
  expected.sort();
  QStringList expectedLeftOut;
  // Left unsorted on purpose of the comparison: short.jar is expected before notes.txt, as the
  // arguments give them.
  for (const char *name : GetParam().leftOut) expectedLeftOut << root_ + '/' + name;

  QStringList boxes;
  ModalScript script;
  // The step must be in place before the call below, since boxes is compared as soon as that call
  // returns. Return then answers the box.
  script.then([&boxes](QWidget *box) {
    boxes << box->windowTitle() + ": " + MessageText(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  window_->AddArchivesFromCommandLine(arguments);

  EXPECT_EQ(ListedPaths(), expected);
  // With nothing left out there must be no box at all, so the scripted step stays unused. That is
  // why script.finished() is not asserted in this test.
  if (expectedLeftOut.isEmpty()) {
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  } else {
    // One element, since all left-out names share a single box: missing.zip and notes.txt make two
    // lines under one heading, each with its full path.
    EXPECT_EQ(boxes, QStringList{"Information: These are not existing .zip files and were left "
                                 "out:\n" +
                                 expectedLeftOut.join('\n')});
  }
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join('\n').toStdString();
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, ArchivesOnTheCommandLine,
    testing::Values(
        CommandLineCase{"OneZip", {"archives/a.zip"}, {"archives/a.zip"}, {}},
        CommandLineCase{"SeveralAreSorted",
                        {"archives/b.zip", "archives/a.zip", "archives/UPPER.ZIP"},
                        {"archives/a.zip", "archives/b.zip", "archives/UPPER.ZIP"},
                        {}},
        CommandLineCase{"DuplicateIsListedTwice",
                        {"archives/a.zip", "archives/a.zip"},
                        {"archives/a.zip", "archives/a.zip"},
                        {}},
        CommandLineCase{"SpacesAndNonAscii",
                        {"archives/ünï cödé.zip", "archives/c one.zip"},
                        {"archives/c one.zip", "archives/ünï cödé.zip"},
                        {}},
        CommandLineCase{"NotAZipIsLeftOut",
                        {"archives/notes.txt", "archives/b.zip"},
                        {"archives/b.zip"},
                        {"archives/notes.txt"}},
        CommandLineCase{"ZipArchivesUnderOtherNames",
                        {"archives/report.docx", "archives/empty.odt"},
                        {"archives/empty.odt", "archives/report.docx"},
                        {}},
        CommandLineCase{"OtherNamesThatAreNoZipArchivesAreLeftOut",
                        {"archives/short.jar", "archives/notes.txt", "archives/report.docx"},
                        {"archives/report.docx"},
                        {"archives/short.jar", "archives/notes.txt"}},
        CommandLineCase{"MissingIsLeftOut", {"archives/missing.zip"}, {}, {"archives/missing.zip"}},
        CommandLineCase{"FolderIsLeftOut", {"archives/folder.zip"}, {}, {"archives/folder.zip"}},
        // The first piece stands for its set; the other pieces are no archives of their own.
        CommandLineCase{"SplitArchiveByItsFirstPiece",
                        {"archives/set.z01", "archives/set.zip.001", "archives/set.zip.002"},
                        {"archives/set.zip.001"},
                        {"archives/set.z01", "archives/set.zip.002"}},
        CommandLineCase{"LaterPiecesThatStartWithALocalHeaderAreLeftOut",
                        {"archives/cut.zip.002", "archives/cut.z01"},
                        {},
                        {"archives/cut.zip.002", "archives/cut.z01"}},
        CommandLineCase{"AllLeftOutInOneMessage",
                        {"archives/missing.zip", "archives/a.zip", "archives/notes.txt"},
                        {"archives/a.zip"},
                        {"archives/missing.zip", "archives/notes.txt"}}),
    [](const auto &row) { return std::string(row.param.name); });

using CommandLineInTheWorkingDirectory = ProgramTest;

// The working directory is destination_, a direct child of root_, so "../up.zip" has to come out
// as root_ + "/up.zip" with the ".." resolved.
TEST_F(CommandLineInTheWorkingDirectory, RelativeNamesAreListedWithTheirFullPath) {
  WriteFile(destination_ + "/here.zip", "x");
  WriteFile(root_ + "/up.zip", "x");
  // These names skip ReadCommandLine, which shows that the window's own method makes them
  // absolute.
  window_->AddArchivesFromCommandLine({"here.zip", "../up.zip"});
  EXPECT_EQ(ListedPaths(), (QStringList{destination_ + "/here.zip", root_ + "/up.zip"}));
}

// One row for ReadCommandLine alone. Rows whose action is not Run leave files empty, and the test
// does not compare it for them.
struct ReadingCase {
  const char *name;
  QList<QByteArray> arguments;
  CommandLine::Action action;
  QList<QByteArray> files;  // the exact bytes
};

void PrintTo(const ReadingCase &row, std::ostream *out) {
  *out << row.name;
}

class ReadingTheCommandLine : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingTheCommandLine, TellsFilesFromOptions) {
  // The first element stands for the program's name, as in argv. It must not turn up among the
  // files, so the row "None" expects an empty list.
  const CommandLine line = ReadCommandLine(QList<QByteArray>{"Orbisk"} + GetParam().arguments);
  EXPECT_EQ(line.action, GetParam().action);
  if (line.action == CommandLine::Action::Run) {
    EXPECT_EQ(line.files, GetParam().files);
  }
}

// The first "--" ends the options, so a second one is a file, as is "-\xe9.zip". The two caf names
// differ in one byte that decoding as UTF-8 would replace alike, so they stay distinct only if the
// bytes are kept. Among the Qt options, -platform and --qwindowtitle take the next argument with
// them, while -reverse takes none and -style=fusion carries its value, which leaves a.zip as the
// only file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReadingTheCommandLine,
    testing::Values(
        ReadingCase{"None", {}, CommandLine::Action::Run, {}},
        ReadingCase{"Files", {"a.zip", "b c.zip"}, CommandLine::Action::Run, {"a.zip", "b c.zip"}},
        ReadingCase{"Help", {"a.zip", "--help"}, CommandLine::Action::Help, {}},
        ReadingCase{"ShortHelp", {"-h"}, CommandLine::Action::Help, {}},
        ReadingCase{"Version", {"--version"}, CommandLine::Action::Version, {}},
        ReadingCase{"DashesEndTheOptions",
                    {"--", "--help", "-x.zip"},
                    CommandLine::Action::Run,
                    {"--help", "-x.zip"}},
        ReadingCase{"BytesThatAreNotUtf8",
                    {"caf\xe9.zip", "caf\xe8.zip", "--", "--", "-\xe9.zip"},
                    CommandLine::Action::Run,
                    {"caf\xe9.zip", "caf\xe8.zip", "--", "-\xe9.zip"}},
        ReadingCase{
            "QtOptionsAreNotFiles",
            {"-platform", "offscreen", "-reverse", "-style=fusion", "--qwindowtitle", "T", "a.zip"},
            CommandLine::Action::Run,
            {"a.zip"}},
        ReadingCase{"UnknownOption", {"--bogus", "a.zip"}, CommandLine::Action::Wrong, {}},
        ReadingCase{"UnknownOptionBesideQtOptions",
                    {"-platform", "offscreen", "--bogus"},
                    CommandLine::Action::Wrong,
                    {}}),
    [](const auto &row) { return std::string(row.param.name); });

// A plain TEST may share this name, because the rows above run under the prefix "Arguments/" and
// so form a suite of their own.
TEST(ReadingTheCommandLine, AnUnknownOptionIsNamedInTheError) {
  EXPECT_TRUE(ReadCommandLine({"Orbisk", "--bogus"}).error.contains("bogus"));
}

// The program started from a terminal where no display can be reached: it answers before it
// would need one.
struct NoDisplayCase {
  // The exit code and both streams are compared exactly, so text on the wrong stream, or a stray
  // warning, fails the row.
  const char *name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;
  std::string err;
};

void PrintTo(const NoDisplayCase &row, std::ostream *out) {
  *out << row.name;
}

class TheProgramWithoutADisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(TheProgramWithoutADisplay, AnswersOnTheTerminal) {
  // A copy, since GetParam() is const and the program's path has to go in front of the arguments.
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.begin(), ORBISK_PROGRAM);
  // QT_QPA_PLATFORM is named beside the display variables because a value such as offscreen would
  // let Qt start without any display.
  const ziptest::SeparateOutput run = ziptest::runWithoutTerminal(
      arguments, {{}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, 30});
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_EQ(run.err, GetParam().err);
}

// The error names the option without its dashes: --bogus reads as 'bogus'.
const std::string kBogus = "Orbisk: Unknown option 'bogus'.\nTry 'Orbisk --help'.\n";

// A wrong option gives 2 and writes to the error stream alone; help and version give 0 and write
// to standard output alone. Their texts come from the program's own functions, so these rows check
// that they arrive whole, not how they are worded.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TheProgramWithoutADisplay,
    testing::Values(NoDisplayCase{"UnknownOption", {"--bogus"}, 2, "", kBogus},
                    NoDisplayCase{"UnknownOptionAfterQtOptions",
                                  {"-platform", "offscreen", "--bogus", "a.zip"},
                                  2,
                                  "",
                                  kBogus},
                    NoDisplayCase{"Version", {"--version"}, 0, VersionText().toStdString(), ""},
                    NoDisplayCase{"Help", {"--help"}, 0, HelpText().toStdString(), ""}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
