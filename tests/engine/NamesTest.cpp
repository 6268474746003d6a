// Entry names in every encoding a zip may use, and the name on disk each must give.
#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

// Each row runs through both NameEncoding tests, so one expected path has to hold for the name on
// disk and for the name a listing reports.
struct NameRow {
  const char *label;
  EntrySpec entry;
  std::string expectedPath;  // UTF-8, relative to the destination
};
PRINT_ROW_BY_LABEL(NameRow)

EntrySpec named(std::string name, uint16_t flags = 0) {
  // Every file gets the same content, which the extraction test reads back from the row's entry.
  // Only the name and its header fields differ between rows.
  EntrySpec entry = fileEntry(std::move(name), "content\n");
  entry.flags = flags;
  return entry;
}

// The host is the system the archive claims to come from. The rows use it to decide whether a
// backslash splits folders: the same bytes 0x95 0x5C stay in one name from Unix but are read as
// Shift-JIS from DOS.
EntrySpec madeOn(uint8_t host, std::string name) {
  EntrySpec entry = named(std::move(name));
  entry.host = host;
  // Unix and macOS hosts keep the attributes that fileEntry set. For the others, including the
  // bare host numbers 1 and 6 used below, a DOS attribute value replaces them.
  if (host != kHostUnix && host != kHostMacOs) entry.externalAttributes = 0x20;  // DOS archive bit
  return entry;
}

EntrySpec withUnicodePath(std::string headerName, const std::string &utf8Name) {
  EntrySpec entry = named(headerName);
  // The extra field carries a CRC of the header name it was written for. Passing the same
  // headerName here as in the entry makes the two agree, so the UTF-8 name must win.
  addExtra(entry, unicodePathExtra(headerName, utf8Name));
  return entry;
}

EntrySpec withStaleUnicodePath() {
  // The extra field was written for an older name: its CRC does not match.
  EntrySpec entry = named("current.txt");
  // Neither name given here is the entry's own. If the CRC check were skipped, the file would land
  // as "stale.txt" instead of the "current.txt" the row expects.
  addExtra(entry, unicodePathExtra("renamed-since.txt", "stale.txt"));
  return entry;
}

// The header name would decode to a different word than the extra field holds, so the result shows
// which was used: falling back to code page 437 gives a name ending in "nicode.txt", reading the
// central extra gives one ending in "ber-central.txt".
EntrySpec withCentralUnicodePathOnly() {
  EntrySpec entry = named("\x81nicode.txt");
  // The literal is split because a hex escape takes every hex digit that follows it. Unsplit, the
  // "be" of "ber" would be read as part of \xBC. The other split literals in these tables need it
  // for the same reason.
  entry.centralExtra = unicodePathExtra(entry.name,
                                        "\xC3\xBC"
                                        "ber-central.txt");
  return entry;
}

std::vector<NameRow> nameRows() {
  // Most expected paths would change if a rule were missed. "UnicodePathOverAscii" would give
  // "fallback.txt", for example, and the two Shift-JIS names from Unix would lose their trailing
  // byte or become a folder if 0x5C were taken as a separator.
  return {
      {"Ascii", named("plain/name.txt"), "plain/name.txt"},
      {"Utf8Flag",
       named("gr\xC3\xBC\xC3\x9F"
             "e/\xE6\x97\xA5\xE6\x9C\xAC.txt",
             kFlagUtf8),
       "gr\xC3\xBC\xC3\x9F"
       "e/\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {"Utf8FlagFourByteCharacter", named("emoji-\xF0\x9F\x93\xA6.txt", kFlagUtf8),
       "emoji-\xF0\x9F\x93\xA6.txt"},
      // 0x81 u-umlaut, 0x84 a-umlaut, 0xE1 sharp s in code page 437.
      {"Cp437Letters",
       named("\x81"
             "ber/\x84rger-\xE1.txt"),
       "\xC3\xBC"
       "ber/\xC3\xA4rger-\xC3\x9F.txt"},
      // 0x80 C-cedilla, 0x8E A-umlaut, 0x9A U-umlaut, 0xC9 box corner, 0xEA Omega.
      {"Cp437Symbols", named("\x80\x8E\x9A\xC9\xEA.txt"),
       "\xC3\x87\xC3\x84\xC3\x9C\xE2\x95\x94\xCE\xA9.txt"},
      {"UnicodePathOverCp437", withUnicodePath("\x81.txt", "\xC3\xBC-from-extra.txt"),
       "\xC3\xBC-from-extra.txt"},
      {"UnicodePathOverAscii", withUnicodePath("fallback.txt", "\xC3\xBCnicode/name.txt"),
       "\xC3\xBCnicode/name.txt"},
      {"UnicodePathWithStaleCrcIgnored", withStaleUnicodePath(), "current.txt"},
      {"UnicodePathInCentralRecordOnly", withCentralUnicodePathOnly(),
       "\xC3\xBC"
       "ber-central.txt"},
      // A `\` separates folders only in names from DOS and Windows file
      // systems that hold no `/`. Elsewhere it is part of the name, as the
      // second byte of the Shift-JIS 0x95 0x5C, here read as code page 437.
      {"ShiftJisBackslashByteFromUnix", madeOn(kHostUnix, "\x95\x5C.txt"), "\xC3\xB2\\.txt"},
      {"ShiftJisNameEndingInBackslashIsAFile", madeOn(kHostUnix, "\x95\x5C"), "\xC3\xB2\\"},
      // Read as Shift-JIS: the 0x5C bytes end two characters, not folders.
      {"ShiftJisFolderFromDos", madeOn(kHostDos, "\x95\x5C/\x83\x5C.txt"),
       "\xE8\xA1\xA8/\xE3\x82\xBD.txt"},
      {"BackslashBesideSlashFromNtfs", madeOn(kHostNtfs, "dir/a\\b.txt"), "dir/a\\b.txt"},
      {"BackslashFromHpfsBesideSlash", madeOn(6, "dir/a\\b.txt"), "dir/a\\b.txt"},
      {"BackslashFromMacOs", madeOn(kHostMacOs, "a\\b.txt"), "a\\b.txt"},
      {"BackslashFromAmiga", madeOn(1, "a\\b.txt"), "a\\b.txt"},
  };
}

class NameEncoding : public ::testing::TestWithParam<NameRow> {};

// Checks the content found at the expected path, so a file written under a wrongly decoded name
// fails as missing. The paths on disk are then printed to show what the name became.
TEST_P(NameEncoding, LandsUnderItsUnicodeName) {
  const NameRow &row = GetParam();
  Sandbox sandbox;
  // The archive holds this one entry, so its name has to be decoded from its own bytes, flags,
  // host and extra fields, without help from neighbouring names.
  const CheckedRun run = extractChecked(sandbox, buildZip({row.entry}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, row.expectedPath), row.entry.content)
      << "on disk: " << ::testing::PrintToString(paths(run.extracted));
}

// Listing has to report the same decoded name that extraction writes, including any backslash that
// belongs to the name.
TEST_P(NameEncoding, ListsItsUnicodeName) {
  const NameRow &row = GetParam();
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.ListOnly = 1;
  const CheckedRun run = extractChecked(sandbox, buildZip({row.entry}), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  const auto listed = run.outcome.callsOf(CallKind::Message);
  // This must be an ASSERT: it stops the test before listed[0] is read from an empty list.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].listing.entryName, row.expectedPath);
}

// The label becomes the end of the test's name, so GoogleTest needs it to be unique in the table
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, NameEncoding, ::testing::ValuesIn(nameRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

// An archive whose names are stored without the UTF-8 flag in the code page
// of the Windows, DOS or Unix that made it; the bytes are the names of
// `expectedPaths` encoded in the row's code page.
struct CodePageRow {
  const char *label;
  // Paired by index with expectedPaths, so both lists need the same length and order. A folder's
  // name ends with '/' in both.
  std::vector<std::string> storedNames;
  std::vector<std::string> expectedPaths;  // UTF-8; a folder's ends with '/'
};
PRINT_ROW_BY_LABEL(CodePageRow)

std::vector<CodePageRow> codePageRows() {
  // Nothing in these archives says which code page applies; it has to be inferred from the bytes.
  // The same byte means different letters in different rows: 0xCF is a capital Pe in Cp1251 but a
  // small o in Koi8R. In the East Asian rows, ASCII bytes such as '|', '[' and '^' can be the
  // second half of a character.
  return {
      {"ShiftJis",
       {"\x83v\x83\x8D\x83W\x83"
        "F\x83N\x83g\x8Cv\x89\xE6.xlsx"},
       {"\xE3\x83\x97\xE3\x83\xAD\xE3\x82\xB8\xE3\x82\xA7\xE3\x82\xAF\xE3\x83\x88\xE8\xA8\x88\xE7"
        "\x94\xBB.xlsx"}},
      {"Gbk",
       {"\xBB\xE1\xD2\xE9\xBC\xC7\xC2\xBC.docx"},
       {"\xE4\xBC\x9A\xE8\xAE\xAE\xE8\xAE\xB0\xE5\xBD\x95.docx"}},
      {"Big5",
       {"\xB7|\xC4\xB3\xB0O\xBF\xFD.docx"},
       {"\xE6\x9C\x83\xE8\xAD\xB0\xE8\xA8\x98\xE9\x8C\x84.docx"}},
      {"Cp949", {"\xC8\xB8\xC0\xC7\xB7\xCF.docx"}, {"\xED\x9A\x8C\xEC\x9D\x98\xEB\xA1\x9D.docx"}},
      {"Cp866", {"\x8E\xE2\xE7\xF1\xE2.txt"}, {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"}},
      {"Cp1251",
       {"\xCF\xF0\xE5\xE7\xE5\xED\xF2\xE0\xF6\xE8\xFF.pptx"},
       {"\xD0\x9F\xD1\x80\xD0\xB5\xD0\xB7\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F."
        "pptx"}},
      {"Koi8R",
       {"\xE4\xCF\xCB\xD5\xCD\xC5\xCE\xD4\xD9.txt"},
       {"\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B.txt"}},
      {"Cp737",
       {"\x8C\xE2\xA6\xAA \xAD\xE1\xA1\x9C\xA2\xA6\xAA.txt"},
       {"\xCE\x9D\xCE\xAD\xCE\xBF\xCF\x82 "
        "\xCF\x86\xCE\xAC\xCE\xBA\xCE\xB5\xCE\xBB\xCE\xBF\xCF\x82.txt"}},
      {"Cp1253",
       {"\xD0\xE1\xF1\xEF\xF5\xF3\xDF\xE1\xF3\xE7.pptx"},
       {"\xCE\xA0\xCE\xB1\xCF\x81\xCE\xBF\xCF\x85\xCF\x83\xCE\xAF\xCE\xB1\xCF\x83\xCE\xB7.pptx"}},
      {"Cp852",
       {"\xE9\x9F"
        "etnictv\xA1.xlsx"},
       {"\xC3\x9A\xC4\x8D"
        "etnictv\xC3\xAD.xlsx"}},
      {"Cp850",
       {"Fa\x87"
        "ade \xB7 louer.jpg"},
       {"Fa\xC3\xA7"
        "ade \xC3\x80 louer.jpg"}},
      {"ShortShiftJisName", {"\x8E\xCA\x90^"}, {"\xE5\x86\x99\xE7\x9C\x9F"}},
      {"ShortCp1251Name", {"\xF4\xEE\xF2\xEE.jpg"}, {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"}},
      {"AsciiAndShiftJis",
       {"readme.txt",
        "\x83"
        "f\x81[\x83^/",
        "\x83"
        "f\x81[\x83^/\x93\x8C\x8B\x9E\x97\xB7\x8Ds.jpg",
        "\x83"
        "f\x81[\x83^/\x8C\xA9\x90\xCF\x8F\x91.pdf"},
       {"readme.txt", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/",
        "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x97\x85\xE8\xA1\x8C.jpg",
        "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8.pdf"}},
      {"AsciiAndKoi8R",
       {"readme.txt", "\xF0\xC9\xD3\xD8\xCD\xCF \xCD\xC1\xCD\xC5.txt",
        "\xD3\xD0\xC9\xD3\xCF\xCB.xls"},
       {"readme.txt",
        "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xBE \xD0\xBC\xD0\xB0\xD0\xBC\xD0\xB5.txt",
        "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.xls"}},
  };
}

std::vector<EntrySpec> entriesOf(const CodePageRow &row) {
  std::vector<EntrySpec> entries;
  for (const std::string &name : row.storedNames) {
    // A file's content is its own stored name, so a file that lands under another entry's name is
    // caught by its content.
    EntrySpec entry = name.ends_with('/') ? folderEntry(name) : fileEntry(name, name);
    entry.host = kHostNtfs;
    entry.externalAttributes = name.ends_with('/') ? 0x10 : 0x20;  // DOS folder, archive bits
    entries.push_back(entry);
  }
  return entries;
}

// The archive's bytes up to its central directory, which a recovery walks.
std::string withoutDirectory(const std::vector<EntrySpec> &entries) {
  // Only local records are joined. The host and external attributes set by entriesOf belong to the
  // central directory in the zip format, so here a folder can be known only by the '/' ending its
  // name.
  std::string records;
  for (const EntrySpec &entry : entries) records += localRecord(entry);
  return records;
}

void expectLandedUnderExpectedNames(const CodePageRow &row, const CheckedRun &run) {
  for (size_t i = 0; i < row.expectedPaths.size(); ++i) {
    const std::string &path = row.expectedPaths[i];
    // The trailing '/' only marks the row's path as a folder; it is cut off for the lookup, so
    // "x/" is looked up as "x".
    if (path.ends_with('/'))
      EXPECT_TRUE(folderAt(run.extracted, path.substr(0, path.size() - 1))) << path;
    else
      EXPECT_EQ(fileAt(run.extracted, path), row.storedNames[i]) << path;
  }
  // Catches anything extra on disk, such as a second folder made from a differently decoded name.
  // Folders count too, so a row with files in a folder must list that folder: "AsciiAndShiftJis"
  // has one folder and three files, four paths.
  EXPECT_EQ(paths(run.extracted).size(), row.expectedPaths.size())
      << "on disk: " << ::testing::PrintToString(paths(run.extracted));
}

class CodePageNames : public ::testing::TestWithParam<CodePageRow> {};

TEST_P(CodePageNames, LandUnderTheirUnicodeNames) {
  const CodePageRow &row = GetParam();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(entriesOf(row)));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  expectLandedUnderExpectedNames(row, run);
}

// Losing the directory changes the result code but must not change a single name or content, so
// the same helper checks both runs.
TEST_P(CodePageNames, ReadTheSameFromLocalHeadersWhenTheDirectoryIsLost) {
  const CodePageRow &row = GetParam();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, withoutDirectory(entriesOf(row)));
  EXPECT_RESULT(run.outcome.result, UZ_DAMAGED_ARCHIVE);
  expectHarmless(run);
  expectLandedUnderExpectedNames(row, run);
}

// The prefix "Names" is used by both suites; the fixture's name keeps their full test names apart.
INSTANTIATE_TEST_SUITE_P(Names, CodePageNames, ::testing::ValuesIn(codePageRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
