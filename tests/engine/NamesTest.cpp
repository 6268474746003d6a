// Entry names in every encoding a zip may use, and the name on disk each must give.
#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

struct NameRow {
  const char *label;
  EntrySpec entry;
  std::string expectedPath;  // UTF-8, relative to the destination
};
PRINT_ROW_BY_LABEL(NameRow)

EntrySpec named(std::string name, uint16_t flags = 0) {
  EntrySpec entry = fileEntry(std::move(name), "content\n");
  entry.flags = flags;
  return entry;
}

EntrySpec madeOn(uint8_t host, std::string name) {
  EntrySpec entry = named(std::move(name));
  entry.host = host;
  if (host != kHostUnix && host != kHostMacOs) entry.externalAttributes = 0x20;  // DOS archive bit
  return entry;
}

EntrySpec withUnicodePath(std::string headerName, const std::string &utf8Name) {
  EntrySpec entry = named(headerName);
  addExtra(entry, unicodePathExtra(headerName, utf8Name));
  return entry;
}

EntrySpec withStaleUnicodePath() {
  // The extra field was written for an older name: its CRC does not match.
  EntrySpec entry = named("current.txt");
  addExtra(entry, unicodePathExtra("renamed-since.txt", "stale.txt"));
  return entry;
}

EntrySpec withCentralUnicodePathOnly() {
  EntrySpec entry = named("\x81nicode.txt");
  entry.centralExtra = unicodePathExtra(entry.name,
                                        "\xC3\xBC"
                                        "ber-central.txt");
  return entry;
}

std::vector<NameRow> nameRows() {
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
      {"ShiftJisFolderFromDos", madeOn(kHostDos, "\x95\x5C/\x83\x5C.txt"),
       "\xC3\xB2\\/\xC3\xA2\\.txt"},
      {"BackslashBesideSlashFromNtfs", madeOn(kHostNtfs, "dir/a\\b.txt"), "dir/a\\b.txt"},
      {"BackslashFromHpfsBesideSlash", madeOn(6, "dir/a\\b.txt"), "dir/a\\b.txt"},
      {"BackslashFromMacOs", madeOn(kHostMacOs, "a\\b.txt"), "a\\b.txt"},
      {"BackslashFromAmiga", madeOn(1, "a\\b.txt"), "a\\b.txt"},
  };
}

class NameEncoding : public ::testing::TestWithParam<NameRow> {};

TEST_P(NameEncoding, LandsUnderItsUnicodeName) {
  const NameRow &row = GetParam();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({row.entry}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, row.expectedPath), row.entry.content)
      << "on disk: " << ::testing::PrintToString(paths(run.extracted));
}

TEST_P(NameEncoding, ListsItsUnicodeName) {
  const NameRow &row = GetParam();
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.ListOnly = 1;
  const CheckedRun run = extractChecked(sandbox, buildZip({row.entry}), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  const auto listed = run.outcome.callsOf(CallKind::Message);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].listing.entryName, row.expectedPath);
}

INSTANTIATE_TEST_SUITE_P(Names, NameEncoding, ::testing::ValuesIn(nameRows()),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
