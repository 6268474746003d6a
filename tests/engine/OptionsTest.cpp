// Option fields, name patterns, list and test modes, and arguments the engine must refuse.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Values;

// ---- Include and exclude patterns ----

std::vector<EntrySpec> patternEntries() {
  // The names include near misses for the patterns below: "ab.txt" must not match "?.txt", and
  // "xa.dat" must not match "x[12].dat". Each content is made from its name, so the test can work
  // out what a file should hold from its path alone.
  std::vector<EntrySpec> entries;
  for (const char *name : {"a.txt", "b.txt", "ab.txt", "c.log", "x1.dat", "x2.dat", "xa.dat",
                           "dir/d.txt", "dir/e.log"})
    entries.push_back(fileEntry(name, std::string("content of ") + name));
  return entries;
}

struct PatternRow {
  const char *label;
  // An empty include list selects everything, and exclude then takes away from the selection.
  std::vector<std::string> include, exclude;
  std::set<std::string> expected;  // files extracted; folders made for them are not listed
};
PRINT_ROW_BY_LABEL(PatternRow)

class Patterns : public ::testing::TestWithParam<PatternRow> {};

TEST_P(Patterns, SelectTheMatchingEntries) {
  const PatternRow &row = GetParam();
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.include = row.include;
  request.exclude = row.exclude;
  const CheckedRun run = extractChecked(sandbox, buildZip(patternEntries()), request);
  expectHarmless(run);
  std::set<std::string> files;
  // Folders are passed over because extracting "dir/d.txt" also creates "dir", which the expected
  // set leaves out.
  for (const auto &[path, node] : run.extracted)
    if (node.type == NodeType::File) {
      files.insert(path);
      EXPECT_EQ(node.content, "content of " + path);
    }
  EXPECT_EQ(files, row.expected);
  // The result code is checked only when the row selects something. For "IncludeMatchingNothing"
  // the test requires just that no file is written.
  if (!row.expected.empty()) {
    EXPECT_RESULT(run.outcome.result, UZ_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selection, Patterns,
    Values(PatternRow{"NoPatternsTakeAll",
                      {},
                      {},
                      {"a.txt", "b.txt", "ab.txt", "c.log", "x1.dat", "x2.dat", "xa.dat",
                       "dir/d.txt", "dir/e.log"}},
           PatternRow{"ExactName", {"dir/d.txt"}, {}, {"dir/d.txt"}},
           PatternRow{"QuestionMarkIsOneCharacter", {"?.txt"}, {}, {"a.txt", "b.txt"}},
           PatternRow{"StarInFolder", {"dir/*"}, {}, {"dir/d.txt", "dir/e.log"}},
           PatternRow{"StarWithSuffix", {"*.dat"}, {}, {"x1.dat", "x2.dat", "xa.dat"}},
           PatternRow{"BracketSet", {"x[12].dat"}, {}, {"x1.dat", "x2.dat"}},
           PatternRow{"BracketRange", {"[a-b].txt"}, {}, {"a.txt", "b.txt"}},
           PatternRow{"SeveralIncludes", {"a.txt", "c.log"}, {}, {"a.txt", "c.log"}},
           PatternRow{
               "ExcludeOnly", {}, {"*.log", "*.dat"}, {"a.txt", "b.txt", "ab.txt", "dir/d.txt"}},
           PatternRow{"ExcludeWinsOverInclude", {"?.txt", "ab.txt"}, {"b*"}, {"a.txt", "ab.txt"}},
           PatternRow{"IncludeMatchingNothing", {"nothing*"}, {}, {}}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- List only ----

TEST(ListOnly, CallsMessageOncePerEntryAndWritesNothing) {
  // Uses one entry of each kind the listing tells apart: folder, compressed file, symbolic link
  // and encrypted file. Each must be reported from its headers, in archive order, without touching
  // the destination.
  const std::string text = sampleText(20000, 2);
  EntrySpec file = fileEntry("docs/readme.txt", text, kDeflated);
  file.modified = dosDateTime(2019, 3, 7, 14, 45, 10);
  EntrySpec sealed = fileEntry("sealed.bin", "never decrypted here");
  sealed.flags = kFlagEncrypted;
  // The compressed bytes are noise, so they could not be decrypted to the content. Listing must
  // succeed anyway, because it needs only the headers.
  sealed.compressed = noise(40, 1);
  const std::vector<EntrySpec> entries = {folderEntry("docs/"), file,
                                          symlinkEntry("docs/link", "readme.txt"), sealed};
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.ListOnly = 1;
  const CheckedRun run = extractChecked(sandbox, buildZip(entries), request);

  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  // Listing an encrypted entry must not ask for a password.
  EXPECT_THAT(run.outcome.callsOf(CallKind::Password), IsEmpty());
  const auto listed = run.outcome.callsOf(CallKind::Message);
  // Stops here if the count is wrong, because the checks below index up to listed[3].
  ASSERT_EQ(listed.size(), entries.size());
  EXPECT_EQ(listed[0].listing.entryName, "docs/");
  EXPECT_EQ(listed[0].listing.flag, 'd');
  const Listing &readme = listed[1].listing;
  EXPECT_EQ(readme.entryName, "docs/readme.txt");
  EXPECT_EQ(readme.flag, '-');
  EXPECT_EQ(readme.size, text.size());
  // Compressing the same text again gives the size the builder stored, so no fixed number depends
  // on the compressor.
  EXPECT_EQ(readme.compressedSize, compress(kDeflated, text).size());
  EXPECT_EQ(readme.crc, crc32Of(text));
  EXPECT_EQ(readme.encrypted, 0);
  EXPECT_EQ(readme.year, 2019u);
  EXPECT_EQ(readme.month, 3u);
  EXPECT_EQ(readme.day, 7u);
  EXPECT_EQ(readme.hour, 14u);
  EXPECT_EQ(readme.minute, 45u);
  // The ratio is the space saved in thousandths: 1000 bytes packed into 300 would give 700. The
  // tolerance of 1 allows for either way of rounding to a whole number.
  EXPECT_NEAR(readme.ratio, 1000.0 * (1.0 - double(readme.compressedSize) / double(readme.size)),
              1.0);
  EXPECT_FALSE(readme.methodName.empty());
  EXPECT_EQ(listed[2].listing.flag, 'l');
  EXPECT_EQ(listed[3].listing.entryName, "sealed.bin");
  EXPECT_NE(listed[3].listing.encrypted, 0);
  EXPECT_EQ(run.outcome.summary.EntryCount, entries.size());
}

// ---- Test only ----

TEST(TestOnly, VerifiesAndWritesNothing) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.TestOnly = 1;
  // Covers a compressed file, a folder and a file inside it. Even the folder must not be created
  // on disk.
  const CheckedRun run =
      extractChecked(sandbox,
                     buildZip({fileEntry("a.txt", sampleText(9000, 1), kDeflated),
                               folderEntry("d/"), fileEntry("d/b", "b")}),
                     request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
}

TEST(TestOnly, FindsADamagedEntryAndWritesNothing) {
  EntrySpec damaged = fileEntry("damaged.txt", sampleText(9000, 1), kDeflated);
  // Flipping one bit of the stored CRC leaves the compressed data intact, so the entry
  // decompresses without trouble and only the comparison of checksums can find the damage.
  damaged.crc = crc32Of(damaged.content) ^ 0x10u;
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.TestOnly = 1;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("good.txt", "good"), damaged}), request);
  // The good entry before it does not hide the failure: the run's result reports the damaged one.
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  EXPECT_THAT(run.outcome.linesMentioning("damaged.txt"), Not(IsEmpty()));
}

// ---- Other implemented options ----

TEST(JunkFolders, PutsEveryFileInTheDestinationItself) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.JunkFolders = 1;
  const CheckedRun run =
      extractChecked(sandbox,
                     buildZip({folderEntry("a/"), fileEntry("a/b/c.txt", "c"),
                               fileEntry("d/e.txt", "e"), fileEntry("f.txt", "f")}),
                     request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  // The list must match in full and in order, so it also proves that none of the folders "a",
  // "a/b" and "d" was made, neither from the folder entry nor for the files in them.
  EXPECT_THAT(paths(run.extracted), ElementsAreArray({"c.txt", "e.txt", "f.txt"}));
}

// Both files exist before the run and both have an entry in the archive, so the dates alone decide
// which is replaced.
TEST(OnlyNewer, ReplacesOlderFilesAndKeepsNewerOnes) {
  Sandbox sandbox;
  const fs::path older = sandbox.destination() / "older.txt";
  const fs::path newer = sandbox.destination() / "newer.txt";
  { std::ofstream(older) << "existing older\n"; }
  { std::ofstream(newer) << "existing newer\n"; }
  // Must come after the stream above is closed, since writing the file would set its time to now
  // again. The blocks around the two streams close them at once.
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10));
  // Entries dated 2021: "newer.txt" on disk is from today.
  RunRequest request = sandbox.request();
  request.options.OnlyNewer = 1;
  const CheckedRun run = extractChecked(sandbox,
                                        buildZip({fileEntry("older.txt", "from archive\n"),
                                                  fileEntry("newer.txt", "from archive\n")}),
                                        request);
  expectHarmless(run);
  // Existing and archived contents differ, so the text shows which version survived.
  EXPECT_EQ(fileAt(run.extracted, "older.txt"), "from archive\n");
  EXPECT_EQ(fileAt(run.extracted, "newer.txt"), "existing newer\n");
}

TEST(Quiet, LevelTwoPrintsNothingEvenOnFailure) {
  EntrySpec damaged = fileEntry("damaged.txt", "data", kStored);
  // Not the CRC-32 of "data", so this entry fails its check while the entry before it extracts
  // normally.
  damaged.crc = 1;
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Quiet = 2;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("good.txt", "good"), damaged}), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  // At level 2 the result code is the only sign of the failure; the damaged entry gets no line
  // either.
  EXPECT_THAT(run.outcome.lines(), IsEmpty());
}

TEST(Quiet, LevelOnePrintsProblemsOnly) {
  EntrySpec damaged = fileEntry("damaged.txt", "data", kStored);
  damaged.crc = 1;
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Quiet = 1;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("good.txt", "good"), damaged}), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  // Level 1 drops the lines about entries that went well and keeps those about entries that
  // failed, so the two checks together separate it from levels 0 and 2.
  EXPECT_THAT(run.outcome.linesMentioning("good.txt"), IsEmpty());
  EXPECT_THAT(run.outcome.linesMentioning("damaged.txt"), Not(IsEmpty()));
}

TEST(Summary, DescribesTheArchive) {
  const std::string text = sampleText(50000, 8);
  ArchiveSpec archive;
  archive.comment = "twelve bytes";
  archive.entries = {fileEntry("a.txt", text, kDeflated), fileEntry("b.bin", noise(1000, 2)),
                     folderEntry("c/")};
  // The noise file adds its full 1000 bytes to the packed total as well as to the plain one, and
  // the folder adds nothing to either.
  const uint64_t compressedTotal = compress(kDeflated, text).size() + 1000;
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(archive));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  const USERFUNCTIONS &summary = run.outcome.summary;
  // The folder counts as an entry, so two files and one folder make 3.
  EXPECT_EQ(summary.EntryCount, 3u);
  EXPECT_EQ(summary.TotalSize, text.size() + 1000);
  EXPECT_EQ(summary.TotalCompressedSize, compressedTotal);
  // The same scale as a listing's ratio, worked out from the totals of the whole archive and not
  // as an average over its entries.
  EXPECT_NEAR(summary.CompressionFactor,
              1000.0 * (1.0 - double(compressedTotal) / double(text.size() + 1000)), 1.0);
  EXPECT_EQ(summary.CommentLength, archive.comment.size());
}

TEST(Summary, SizesThatLieSaturateInsteadOfWrapping) {
  std::vector<EntrySpec> entries;
  for (const char *name : {"huge1.bin", "huge2.bin"}) {
    EntrySpec liar = fileEntry(name, "few bytes");
    liar.zip64 = true;
    // This is 2^63 + 1, so two such entries add up to 2^64 + 2, which would wrap round to 2 in 64
    // bits. The ZIP64 fields are needed because the ordinary size field has only 32 bits.
    liar.size = (UINT64_MAX / 2) + 2;
    entries.push_back(liar);
  }
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(entries));
  // Each entry really holds a few bytes, so extraction fails on the size even though the total can
  // still be reported.
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  // The sum stays at the largest value instead of a small, believable one.
  EXPECT_EQ(run.outcome.summary.TotalSize, UINT64_MAX);
}

// ---- Values the engine does not implement ----

struct BadOptionRow {
  const char *label;
  // A pointer to a member of DCL, which lets one test body set whichever option the row names.
  int32_t DCL::*field;
  int32_t value;
};
PRINT_ROW_BY_LABEL(BadOptionRow)

class UnimplementedOption : public ::testing::TestWithParam<BadOptionRow> {};

TEST_P(UnimplementedOption, IsRefusedAndWritesNothing) {
  const BadOptionRow &row = GetParam();
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  // The dots bind first, so this is the field that row.field points to, inside request.options.
  // All other options keep their defaults, so a refusal can only come from this value.
  request.options.*row.field = row.value;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("a.txt", "a"), fileEntry("b/c", "c")}), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_ARGUMENTS);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  // The refusal has to come before any Service call, so the caller is not told of entries in a run
  // that will not take place.
  EXPECT_THAT(run.outcome.callsOf(CallKind::Service), IsEmpty());
}

// Most values lie just outside what is accepted: 2 for a switch, 3 for OverwriteMode and Quiet, 65
// for Threads, -1 below zero. The reserved fields are tried with values other than zero, one of
// them negative.
INSTANTIATE_TEST_SUITE_P(Options, UnimplementedOption,
                         Values(BadOptionRow{"ListOnly2", &DCL::ListOnly, 2},
                                BadOptionRow{"ListOnlyNegative", &DCL::ListOnly, -1},
                                BadOptionRow{"TestOnly2", &DCL::TestOnly, 2},
                                BadOptionRow{"JunkFolders2", &DCL::JunkFolders, 2},
                                BadOptionRow{"OverwriteMode3", &DCL::OverwriteMode, 3},
                                BadOptionRow{"OverwriteModeNegative", &DCL::OverwriteMode, -1},
                                BadOptionRow{"OnlyNewer2", &DCL::OnlyNewer, 2},
                                BadOptionRow{"KeepFileTimes2", &DCL::KeepFileTimes, 2},
                                BadOptionRow{"Quiet3", &DCL::Quiet, 3},
                                BadOptionRow{"ThreadsNegative", &DCL::Threads, -1},
                                BadOptionRow{"Threads65", &DCL::Threads, 65},
                                BadOptionRow{"Reserved9", &DCL::Reserved9, 1},
                                BadOptionRow{"Reserved10", &DCL::Reserved10, 1},
                                BadOptionRow{"Reserved11", &DCL::Reserved11, 1},
                                BadOptionRow{"Reserved12", &DCL::Reserved12, 1},
                                BadOptionRow{"Reserved13", &DCL::Reserved13, -7},
                                BadOptionRow{"Reserved14", &DCL::Reserved14, 1},
                                BadOptionRow{"RestorePermissions2", &DCL::RestorePermissions, 2},
                                BadOptionRow{"RestorePermissionsNegative", &DCL::RestorePermissions,
                                             -1}),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// ---- Null records and strings ----

enum class NullPart {
  Options,
  Callbacks,
  ArchivePath,
  ExtractDir,
  // A null list is passed with a count of 1, unlike IncludeString, where the list is real but its
  // one element is null. The exclude pair is split in the same way.
  IncludeList,
  IncludeString,
  ExcludeList,
  ExcludeString
};

class NullArgument : public ::testing::TestWithParam<std::pair<const char *, NullPart>> {};

TEST_P(NullArgument, IsRefusedAndWritesNothing) {
  // Calls the library function directly, as each case needs a raw argument list with exactly one
  // null pointer in it.
  const NullPart part = GetParam().second;
  Sandbox sandbox;
  sandbox.writeArchive(buildZip({fileEntry("a.txt", "a")}));
  // The options keep raw pointers into these strings, so the strings must outlive the call and
  // must not be changed before it.
  std::string archive = (sandbox.root() / "archive.zip").string();
  std::string destination = sandbox.destination().string();
  DCL options = RunRequest::defaultOptions();
  options.ArchivePath = part == NullPart::ArchivePath ? nullptr : archive.data();
  options.ExtractDir = part == NullPart::ExtractDir ? nullptr : destination.data();
  USERFUNCTIONS callbacks{};
  std::string pattern = "*";
  char *patterns[] = {pattern.data()};
  char *nullPattern[] = {nullptr};
  int32_t includeCount = 0, excludeCount = 0;
  char **includeList = nullptr, **excludeList = nullptr;
  // Only a non-zero count makes the null list an error to be found here; the pointer already
  // starts out null.
  if (part == NullPart::IncludeList) includeCount = 1;
  if (part == NullPart::IncludeString) includeCount = 1, includeList = nullPattern;
  // A valid include pattern "*" is passed along, so the refusal has to come from the exclude list,
  // and a good include list must not end the checks early.
  if (part == NullPart::ExcludeList) excludeCount = 1, includeCount = 1, includeList = patterns;
  if (part == NullPart::ExcludeString) excludeCount = 1, excludeList = nullPattern;
  // Taken after the archive is written, so the archive itself does not show up as a change made by
  // the call.
  const FileTree before = sandbox.outsideTree();
  const int32_t result = Wiz_SingleEntryUnzip(includeCount, includeList, excludeCount, excludeList,
                                              part == NullPart::Options ? nullptr : &options,
                                              part == NullPart::Callbacks ? nullptr : &callbacks);
  EXPECT_RESULT(result, UZ_BAD_ARGUMENTS);
  EXPECT_THAT(sandbox.destinationTree(), IsEmpty());
  EXPECT_THAT(changes(before, sandbox.outsideTree()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, NullArgument,
                         Values(std::pair{"Options", NullPart::Options},
                                std::pair{"Callbacks", NullPart::Callbacks},
                                std::pair{"ArchivePath", NullPart::ArchivePath},
                                std::pair{"ExtractDir", NullPart::ExtractDir},
                                std::pair{"IncludeListWithCount", NullPart::IncludeList},
                                std::pair{"IncludeString", NullPart::IncludeString},
                                std::pair{"ExcludeListWithCount", NullPart::ExcludeList},
                                std::pair{"ExcludeString", NullPart::ExcludeString}),
                         [](const auto &testRow) { return std::string(testRow.param.first); });

// ---- The extension record ----

TEST(Extension, ARecordSmallerThanItsFirstVersionIsRefusedAndWritesNothing) {
  // Tries an empty record, one with room for a single 32-bit field, and one a single byte short of
  // the full record.
  for (const uint32_t size : {0u, static_cast<uint32_t>(sizeof(uint32_t)),
                              static_cast<uint32_t>(sizeof(UZ_EXTENSION) - 1)}) {
    Sandbox sandbox;
    sandbox.writeArchive(buildZip({fileEntry("a.txt", "a")}));
    std::string archive = (sandbox.root() / "archive.zip").string();
    std::string destination = sandbox.destination().string();
    DCL options = RunRequest::defaultOptions();
    options.ArchivePath = archive.data();
    options.ExtractDir = destination.data();
    std::string printed;
    USERFUNCTIONS callbacks{};
    // The print callback is a plain function pointer, so the lambda cannot capture anything. A
    // static pointer can be used without capture, and it is set again on each pass because printed
    // is a new string each time.
    static std::string *sink;
    sink = &printed;
    callbacks.print = [](char *text, uint32_t length) -> int32_t {
      // Appends exactly the given length, so the text need not end in a zero byte.
      sink->append(text, length);
      return 0;
    };
    UZ_EXTENSION extension = UZ_EXTENSION_INIT;
    // Overwrites the correct size the initialiser set. The other fields stay null, so the size is
    // the only thing wrong with the record.
    extension.StructSize = size;
    EXPECT_RESULT(Wiz_SingleEntryUnzipEx(0, nullptr, 0, nullptr, &options, &callbacks, &extension),
                  UZ_BAD_ARGUMENTS)
        << size;
    // The message must quote the size it received, which tells a caller which field to correct.
    EXPECT_THAT(printed, HasSubstr("StructSize is " + std::to_string(size))) << size;
    EXPECT_THAT(sandbox.destinationTree(), IsEmpty()) << size;
  }
}

TEST(Extension, TheInitialiserGivesTheFullSizeAndNoFunctions) {
  // A record fresh from the initialiser must pass the size check and ask for no calls, so callers
  // can fill in only the functions they want.
  const UZ_EXTENSION extension = UZ_EXTENSION_INIT;
  EXPECT_EQ(extension.StructSize, sizeof(UZ_EXTENSION));
  EXPECT_EQ(extension.Context, nullptr);
  EXPECT_EQ(extension.Progress, nullptr);
  EXPECT_EQ(extension.EntryResult, nullptr);
}

// ---- Versions and result ranges ----

TEST(Version, TheLibraryLoadedIsTheOneThisHeaderDescribes) {
  // Compares a value from the running library with one compiled into the test, so a library and
  // header that do not belong together fail here.
  EXPECT_EQ(Wiz_Version(), UZ_VERSION);
}

TEST(ResultRanges, EachCodeIsAnEntrysFailureAnArchivesOrNeither) {
  struct Row {
    int32_t code;
    bool entryFailed;
    bool archiveFailed;
  };
  // No row has both flags set. UZ_SKIPPED counts as an entry's failure, while UZ_CANCELLED and
  // UZ_DAMAGED_ARCHIVE belong to neither group, so a caller that tests only the two macros would
  // miss them.
  const Row rows[] = {
      {UZ_OK, false, false},
      {UZ_SKIPPED, true, false},
      {UZ_UNSAFE_ENTRY, true, false},
      {UZ_UNSUPPORTED_METHOD, true, false},
      {UZ_PASSWORD, true, false},
      {UZ_BAD_DATA, true, false},
      {UZ_WRITE_ERROR, true, false},
      {UZ_BAD_DESTINATION, false, true},
      {UZ_NO_ARCHIVE, false, true},
      {UZ_BAD_ARCHIVE, false, true},
      {UZ_NO_MEMORY, false, true},
      {UZ_CANCELLED, false, false},
      {UZ_BAD_ARGUMENTS, false, true},
      {UZ_INTERNAL_ERROR, false, true},
      {UZ_DAMAGED_ARCHIVE, false, false},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(UZ_ENTRY_FAILED(row.code), row.entryFailed) << resultName(row.code);
    EXPECT_EQ(UZ_ARCHIVE_FAILED(row.code), row.archiveFailed) << resultName(row.code);
  }
}

// ---- Result messages ----

TEST(ResultMessage, EveryCodeHasItsOwnSentence) {
  std::set<std::string> seen;
  // Walks the codes as consecutive numbers, so UZ_OK must stay the lowest and UZ_DAMAGED_ARCHIVE
  // the highest. A code added after it is not covered until this bound moves.
  for (int32_t code = UZ_OK; code <= UZ_DAMAGED_ARCHIVE; ++code) {
    const char *message = Wiz_ResultMessage(code);
    // Has to stop the test, since the next line would pass a null pointer to strlen.
    ASSERT_NE(message, nullptr) << code;
    EXPECT_GT(std::strlen(message), 5u) << code;
    // insert reports false when the set already holds the same text, which catches two codes
    // sharing a sentence.
    EXPECT_TRUE(seen.insert(message).second)
        << "shared message for " << resultName(code) << ": " << message;
  }
  // Negative and large numbers must still give a text, so a caller can print the message for
  // whatever code it holds without checking for null.
  for (int32_t code : {-1, 15, 1000, INT32_MIN})
    EXPECT_NE(Wiz_ResultMessage(code), nullptr) << code;
}

}  // namespace
}  // namespace ziptest
