// Archives made by zip, 7-Zip and Python's zipfile extract to the same tree
// as Python's own extraction.
#include <filesystem>
#include <fstream>
#include <functional>

#include "EngineExpect.h"
#include "Processes.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::IsEmpty;
using ::testing::Values;

// The tree each tool packs. Unicode names only where the tool marks them as UTF-8.
void writeSourceTree(const fs::path &top, bool unicodeNames) {
  // The tests do not create top or its subfolders themselves, so writeFile has to make the missing
  // parents.
  writeFile(top / "readme.txt", sampleText(20000, 1));
  writeFile(top / "docs/guide.md", sampleText(3000, 2));
  writeFile(top / "docs/nested/deep/file.txt", "deep\n");
  // Noise hardly shrinks, a long run of zeros shrinks to almost nothing, and the empty file has no
  // data at all, so the packers meet both extremes.
  writeFile(top / "data/noise.bin", noise(100000, 3));
  writeFile(top / "data/zeros.bin", std::string(300000, '\0'));
  writeFile(top / "empty.txt", "");
  // No file leads to this folder, so it survives only if the archive has an entry for the folder
  // itself.
  fs::create_directories(top / "emptydir");
  // The names are spelled as UTF-8 bytes, so they do not depend on the encoding of this source
  // file. A hex escape runs on through every following hex digit, so take care when editing the
  // letters after one.
  if (unicodeNames)
    writeFile(top / "\xC3\xBCn\xC3\xAF" / "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
              "u\n");
}

// Packs with Python's zipfile: the given compression, and optionally through
// a stream that cannot seek (data descriptors) or with ZIP64 records forced.
std::string pythonPacker(const std::string &compression, bool streamed, bool zip64) {
  // The script takes the tree and the archive as its arguments. Unseekable offers write and flush
  // but no tell or seek, which makes zipfile write data descriptors. The compression text is
  // pasted in as an attribute of zipfile, so it must be a constant's name such as ZIP_LZMA.
  // Folders get entries of their own, apart from the top one, which keeps emptydir in the archive.
  return "import os, sys, zipfile\n"
         "class Unseekable:\n"
         "    def __init__(self, f): self.f = f\n"
         "    def write(self, b): return self.f.write(b)\n"
         "    def flush(self): self.f.flush()\n"
         "top, out = sys.argv[1], sys.argv[2]\n"
         "raw = open(out, 'wb')\n"
         "with zipfile.ZipFile(" +
         std::string(streamed ? "Unseekable(raw)" : "raw") + ", 'w', zipfile." + compression +
         ") as z:\n"
         "    for folder, dirs, files in sorted(os.walk(top)):\n"
         "        dirs.sort()\n"
         "        rel = os.path.relpath(folder, top)\n"
         "        if rel != '.': z.write(folder, rel)\n"
         "        for name in sorted(files):\n"
         "            path = os.path.join(folder, name)\n"
         "            arcname = os.path.relpath(path, top)\n"
         "            with open(path, 'rb') as src, z.open(arcname, 'w', force_zip64=" +
         (zip64 ? "True" : "False") +
         ") as dst:\n"
         "                dst.write(src.read())\n"
         "raw.close()\n";
}

// Arguments are the archive and the destination, which extractall creates if need be.
const char *kPythonExtract =
    "import sys, zipfile\n"
    "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";

struct ToolRow {
  const char *label;
  // Handed to writeSourceTree. The rows that run zip have it false, those that run 7zz or Python
  // have it true.
  bool unicodeNames;
  // The command lines that make `archive` from the tree in the current folder.
  std::function<std::vector<std::vector<std::string>>(const fs::path &scripts,
                                                      const std::string &archive)>
      pack;
};
PRINT_ROW_BY_LABEL(ToolRow)

std::vector<std::vector<std::string>> one(std::vector<std::string> command) {
  // Wraps a single command in the list of commands that a pack function returns.
  return {std::move(command)};
}

// Has a side effect: the script is written to disk when the row's pack function is called, before
// the command that runs it is returned.
std::vector<std::vector<std::string>> python(const fs::path &scripts, const std::string &archive,
                                             const std::string &compression, bool streamed,
                                             bool zip64) {
  // The scripts folder is outside the packed tree, so the script does not end up in the archive.
  // The name varies only with the compression, which is enough because a test calls pack once.
  const fs::path script = scripts / ("pack-" + compression + ".py");
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // python3 reads it.
  std::ofstream(script) << pythonPacker(compression, streamed, zip64);
  return one({"python3", script.string(), ".", archive});
}

// The lambdas take the scripts folder and the archive path. The commands run inside the source
// tree, so "." is the tree, while the archive path leads outside it and the archive cannot pack
// itself.
std::vector<ToolRow> toolRows() {
  return {
      {"ZipDeflate", false,
       [](auto &, auto &a) {
         return one({"zip", "-q", "-r", a, "."});
       }},
      {"ZipStored", false,
       [](auto &, auto &a) {
         return one({"zip", "-q", "-r", "-0", a, "."});
       }},
      {"ZipBzip2", false,
       [](auto &, auto &a) {
         // Needs a zip built with bzip2 support; without it the command fails, and so does the
         // test.
         return one({"zip", "-q", "-r", "-Z", "bzip2", a, "."});
       }},
      {"ZipDataDescriptors", false,
       [](auto &, auto &a) {
         // -fd forces data descriptors even though the output is a file that could be rewound.
         return one({"zip", "-q", "-r", "-fd", a, "."});
       }},
      {"ZipFromStandardInput", false,
       [](auto &, auto &a) {
         // sh -c hands the first argument after the script to it as $0, here the archive path. The
         // archive holds a single entry, named "-", with the contents of readme.txt, so it does
         // not match the source tree.
         return one({"sh", "-c", "zip -q \"$0\" - < readme.txt", a});
       }},
      {"SevenZipDeflate", true,
       [](auto &, auto &a) {
         return one({"7zz", "a", "-tzip", "-bd", "-mm=Deflate", a, "."});
       }},
      {"SevenZipStored", true,
       [](auto &, auto &a) {
         return one({"7zz", "a", "-tzip", "-bd", "-mm=Copy", a, "."});
       }},
      {"SevenZipBzip2", true,
       [](auto &, auto &a) {
         return one({"7zz", "a", "-tzip", "-bd", "-mm=BZip2", a, "."});
       }},
      {"SevenZipLzma", true,
       [](auto &, auto &a) {
         return one({"7zz", "a", "-tzip", "-bd", "-mm=LZMA", a, "."});
       }},
      {"SevenZipNtfsTimesUtf8", true,
       [](auto &, auto &a) {
         // -mtc=on stores NTFS timestamps in extra fields and -mcu=on writes names as UTF-8, so
         // the reader has to cope with both.
         return one({"7zz", "a", "-tzip", "-bd", "-mtc=on", "-mcu=on", a, "."});
       }},
      {"PythonDeflate", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_DEFLATED", false, false); }},
      {"PythonStored", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_STORED", false, false); }},
      {"PythonBzip2", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_BZIP2", false, false); }},
      {"PythonLzma", true, [](auto &s, auto &a) { return python(s, a, "ZIP_LZMA", false, false); }},
      {"PythonStreamed", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_DEFLATED", true, false); }},
      {"PythonZip64", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_DEFLATED", false, true); }},
      {"PythonStreamedZip64", true,
       [](auto &s, auto &a) { return python(s, a, "ZIP_LZMA", true, true); }},
  };
}

class ReferenceTool : public ::testing::TestWithParam<ToolRow> {};

// Packs the tree with the row's tool, lets Python extract the archive, extracts it again with the
// engine and compares the two results.
TEST_P(ReferenceTool, ExtractsLikePython) {
  const ToolRow &row = GetParam();
  Sandbox sandbox;
  const fs::path source = sandbox.root() / "source";
  writeSourceTree(source, row.unicodeNames);
  // sandbox.request() is not told this path, so the file name has to be the one it refers to.
  // expectPackedTreeBack relies on the same name.
  const std::string archive = (sandbox.root() / "archive.zip").string();
  for (const auto &command : row.pack(sandbox.root(), archive)) {
    const ProgramResult packed = runProgram(command, source);
    // A tool that fails ends the test as a failure and not as a skip, with the tool's output in
    // the message.
    ASSERT_EQ(packed.exitCode, 0) << command[0] << " failed:\n" << packed.output;
  }
  const fs::path reference = sandbox.root() / "python-extracted";
  const fs::path script = sandbox.root() / "extract.py";
  std::ofstream(script) << kPythonExtract;
  const ProgramResult extracted =
      runProgram({"python3", script.string(), archive, reference.string()});
  ASSERT_EQ(extracted.exitCode, 0) << "Python could not extract it:\n" << extracted.output;

  const CheckedRun run = runChecked(sandbox, sandbox.request());
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  // Compared with Python's tree and not with source, since ZipFromStandardInput packs only one
  // file and under another name.
  EXPECT_THAT(contentDifferences(readTree(reference), run.extracted), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, ReferenceTool, ::testing::ValuesIn(toolRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// Holds plain command lines with a placeholder, as the rows are built before any sandbox, and so
// any archive path, exists.
struct SealedToolRow {
  const char *label;
  std::vector<std::vector<std::string>> pack;  // run in the source tree; "ARCHIVE" is the archive
};
PRINT_ROW_BY_LABEL(SealedToolRow)

const char *kPassword = "correct horse";

// A self-extractor: a program in front of the archive, the offsets fixed
// up by zip -A as self-extractor builders do, or left as they were.
std::vector<std::string> prependStub(bool fixOffsets) {
  // Must come after the command that makes the archive, which it replaces with 7000 random bytes
  // followed by the archive. Without zip -A the offsets stored in the archive are then 7000 too
  // small. stub and joined are created in the source tree and have to be gone at the end, because
  // that tree is compared with the extracted one.
  return {"sh", "-c",
          std::string("head -c 7000 /dev/urandom > stub && cat stub \"$0\" > joined && "
                      "mv joined \"$0\" && rm stub") +
              (fixOffsets ? " && zip -qA \"$0\"" : ""),
          "ARCHIVE"};
}

// Runs the packing commands in source ("ARCHIVE" stands for the archive), extracts the archive
// with the password and checks that the tree came back whole.
void expectPackedTreeBack(const Sandbox &sandbox, const fs::path &source,
                          std::vector<std::vector<std::string>> pack) {
  const std::string archive = (sandbox.root() / "archive.zip").string();
  for (auto &command : pack) {
    // Only an argument that is exactly the placeholder is replaced, not one that merely contains
    // it. pack was taken by value, so the row itself keeps its placeholder.
    for (auto &argument : command)
      if (argument == "ARCHIVE") argument = archive;
    // The commands run in order and each must succeed, since a later one may rework the archive
    // that an earlier one made.
    const ProgramResult packed = runProgram(command, source);
    ASSERT_EQ(packed.exitCode, 0) << command[0] << " failed:\n" << packed.output;
  }
  RunRequest request = sandbox.request();
  // Gives the same password whatever is asked, ignoring both arguments. Archives without
  // encryption can use this helper as well.
  request.answers.password = [](const std::string &, int) {
    return PasswordAnswer{UZ_PASSWORD_ENTERED, kPassword};
  };
  const CheckedRun run = runChecked(sandbox, request);
  EXPECT_RESULT(run.outcome.result, UZ_OK) << ::testing::PrintToString(run.outcome.lines());
  expectHarmless(run);
  // The tree is read again after packing, so this holds only if the commands leave it as they
  // found it and pack everything in it.
  EXPECT_THAT(contentDifferences(readTree(source), run.extracted), IsEmpty());
}

class SealedByTool : public ::testing::TestWithParam<SealedToolRow> {};

// Encrypted archives as the common tools make them come back whole with the
// right password.
TEST_P(SealedByTool, ExtractsWithThePassword) {
  Sandbox sandbox;
  const fs::path source = sandbox.root() / "source";
  writeSourceTree(source, false);
  // Goes before packing, so neither the archive nor the tree used for comparison has the folder.
  fs::remove(source / "emptydir");
  expectPackedTreeBack(sandbox, source, GetParam().pack);
}

// zip takes the password as an argument of its own, while 7zz wants it joined to -p. Either way it
// is one element of the command, so the space in it does not split it. In the self-extractor rows
// prependStub is the second command and works on the finished archive.
INSTANTIATE_TEST_SUITE_P(
    Tools, SealedByTool,
    Values(SealedToolRow{"ZipTraditional", {{"zip", "-q", "-r", "-P", kPassword, "ARCHIVE", "."}}},
           SealedToolRow{"ZipTraditionalSelfExtractor",
                         {{"zip", "-q", "-r", "-P", kPassword, "ARCHIVE", "."}, prependStub(true)}},
           SealedToolRow{
               "ZipTraditionalStubNotFixed",
               {{"zip", "-q", "-r", "-P", kPassword, "ARCHIVE", "."}, prependStub(false)}},
           SealedToolRow{
               "SevenZipTraditional",
               {{"7zz", "a", "-tzip", "-bd", std::string("-p") + kPassword, "ARCHIVE", "."}}},
           SealedToolRow{"SevenZipAes128",
                         {{"7zz", "a", "-tzip", "-bd", "-mem=AES128", std::string("-p") + kPassword,
                           "ARCHIVE", "."}}},
           SealedToolRow{"SevenZipAes256",
                         {{"7zz", "a", "-tzip", "-bd", "-mem=AES256", std::string("-p") + kPassword,
                           "ARCHIVE", "."}}},
           SealedToolRow{"SevenZipAes256SelfExtractor",
                         {{"7zz", "a", "-tzip", "-bd", "-mem=AES256", std::string("-p") + kPassword,
                           "ARCHIVE", "."},
                          prependStub(true)}}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

struct PpmdRow {
  const char *label;
  std::vector<std::string> options;  // for 7zz a, besides -tzip -mm=PPMd
};
PRINT_ROW_BY_LABEL(PpmdRow)

class SevenZipPpmd : public ::testing::TestWithParam<PpmdRow> {};

// Python reads no PPMd, so what lands is compared with the packed tree.
TEST_P(SevenZipPpmd, ExtractsThePackedTree) {
  Sandbox sandbox;
  const fs::path source = sandbox.root() / "source";
  writeSourceTree(source, true);
  std::vector<std::string> command = {"7zz", "a", "-tzip", "-bd", "-mm=PPMd"};
  // The row's options go after the fixed ones and before the archive name; expectPackedTreeBack
  // then fills in the path.
  command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
  command.insert(command.end(), {"ARCHIVE", "."});
  expectPackedTreeBack(sandbox, source, {command});
}

// Orders 2 and 16 are the lowest and highest that PPMd in a zip archive allows, here with 1 MiB
// and 16 MiB of model memory. Only the last row encrypts, so it alone needs the password.
INSTANTIATE_TEST_SUITE_P(Tools, SevenZipPpmd,
                         Values(PpmdRow{"Defaults", {}}, PpmdRow{"Order2", {"-mo=2", "-mmem=1m"}},
                                PpmdRow{"Order16CutOff16MiB", {"-mo=16", "-mmem=16m", "-ma=1"}},
                                PpmdRow{"Aes256", {"-mem=AES256", std::string("-p") + kPassword}}),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
