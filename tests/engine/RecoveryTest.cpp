// Archives whose central directory is cut off or damaged give back every
// entry whose data is whole, and say that the archive was damaged.
#include <functional>
#include <map>
#include <set>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The ways a local record can describe its data: sizes in the header, a data descriptor after the
// data with or without a signature, or zip64 fields. Without a central directory the records are
// all that recovery has to go by, so each damage row runs against each of these.
enum class Layout { Sizes, Descriptors, UnsignedDescriptors, Zip64 };

// The name goes into the generated test name, so it must stay unique and hold only characters that
// GoogleTest accepts there.
const char *layoutName(Layout layout) {
  switch (layout) {
    case Layout::Sizes:
      return "Sizes";
    case Layout::Descriptors:
      return "Descriptors";
    case Layout::UnsignedDescriptors:
      return "UnsignedDescriptors";
    case Layout::Zip64:
      return "Zip64";
  }
  return "?";
}

// A sound archive of several methods, one stored entry among them, in the
// given layout, with where each entry's record starts and ends.
struct Sound {
  std::vector<EntrySpec> entries;
  std::string bytes;
  std::vector<size_t> recordStart;  // of each entry's local header
  // First byte of each entry's data, just past its local header; indexed like entries.
  std::vector<size_t> dataStart;
  // End of the last local record; cutting here removes the whole directory and no entry data.
  size_t directoryStart = 0;
};

Sound soundArchive(Layout layout) {
  Sound sound;
  // The damage rows address these entries by position: 2 is docs/b.txt, 3 is docs/c.bin and 4 is
  // d.txt. The folder takes index 1 although the expected sets list files only, so adding or
  // moving an entry means adjusting those indices and sets.
  sound.entries = {fileEntry("a.txt", sampleText(9000, 1), kDeflated),
                   folderEntry("docs/"),
                   fileEntry("docs/b.txt", sampleText(12000, 2), kDeflated),
                   fileEntry("docs/c.bin", noise(5000, 3), kStored),
                   fileEntry("d.txt", sampleText(7000, 4), kBzip2),
                   fileEntry("e.txt", sampleText(8000, 5), kXz),
                   fileEntry("f.txt", sampleText(6000, 6), kDeflated)};
  for (EntrySpec &entry : sound.entries) {
    entry.dataDescriptor = layout == Layout::Descriptors || layout == Layout::UnsignedDescriptors;
    entry.descriptorSignature = layout != Layout::UnsignedDescriptors;
    entry.zip64 = layout == Layout::Zip64;
  }
  sound.bytes = buildZip(sound.entries);
  // The offsets are found by building each record again and adding up the lengths. This holds only
  // while buildZip writes the same records back to back from offset 0, in this order.
  size_t at = 0;
  for (const EntrySpec &entry : sound.entries) {
    sound.recordStart.push_back(at);
    sound.dataStart.push_back(at + localHeaderSize(entry));
    at += localRecord(entry).size();
  }
  sound.directoryStart = at;
  return sound;
}

// What is done to the sound archive, and which entries must come back whole.
struct DamageRow {
  const char *label;
  // Gets the sound archive with its offsets and returns the damaged bytes, so one row hits the
  // same structure in every layout, however long the headers and descriptors are.
  std::function<std::string(const Sound &)> damage;
  // Files that must come back with their full content; a regular file outside this set fails the
  // test.
  std::set<std::string> intact;
  std::set<std::string> failed;  // entries reported as failed (their data is damaged)
  // UZ_DAMAGED_ARCHIVE also turns on the checks for the recovery message and the archive's own
  // final result.
  int32_t result;
  // Entries lost besides when descriptors have no signature: such a
  // descriptor is recognised only with a record or the file's end after it.
  std::set<std::string> lostUnsigned = {};
};
PRINT_ROW_BY_LABEL(DamageRow)

const std::set<std::string> kAll = {"a.txt", "docs/b.txt", "docs/c.bin", "d.txt", "e.txt", "f.txt"};
// The files that lie before record 4, where the cutting rows strike.
const std::set<std::string> kFirstThree = {"a.txt", "docs/b.txt", "docs/c.bin"};

std::string cutAt(const std::string &bytes, size_t length) {
  return bytes.substr(0, length);
}

// Overwrites in place and stops at the end of the bytes, so the length stays the same and the
// offsets in Sound remain valid.
std::string zeroed(std::string bytes, size_t from, size_t length) {
  for (size_t i = from; i < from + length && i < bytes.size(); ++i) bytes[i] = '\0';
  return bytes;
}

std::vector<DamageRow> damageRows() {
  return {
      {"CutInsideTheCentralDirectory",
       [](const Sound &s) { return cutAt(s.bytes, s.directoryStart + 20); },
       kAll,
       {},
       UZ_DAMAGED_ARCHIVE},
      {"CutRightAfterAnEntry",
       [](const Sound &s) { return cutAt(s.bytes, s.recordStart[4]); },
       kFirstThree,
       {},
       UZ_DAMAGED_ARCHIVE},
      {"CutInsideAnEntrysData",
       [](const Sound &s) { return cutAt(s.bytes, s.dataStart[4] + 100); },
       kFirstThree,
       {},
       UZ_DAMAGED_ARCHIVE},
      {"CutInsideALocalHeader",
       [](const Sound &s) { return cutAt(s.bytes, s.recordStart[4] + 12); },
       kFirstThree,
       {},
       UZ_DAMAGED_ARCHIVE},
      {"ZeroedCentralDirectory",
       [](const Sound &s) {
         // The last 22 bytes are kept: that is the length of a zip end record without a comment,
         // so the end record survives and leads to a directory of zeros. The unsigned descriptor
         // of f.txt is then followed by zeros, neither a record nor the file's end, which is why
         // f.txt is lost in that layout.
         return zeroed(s.bytes, s.directoryStart, s.bytes.size() - s.directoryStart - 22);
       },
       kAll,
       {},
       UZ_DAMAGED_ARCHIVE,
       {"f.txt"}},
      {"ZeroedDataWithTheDirectoryIntact",
       [](const Sound &s) { return zeroed(s.bytes, s.dataStart[2] + 50, 200); },
       {"a.txt", "docs/c.bin", "d.txt", "e.txt", "f.txt"},
       {"docs/b.txt"},
       UZ_BAD_DATA},
      {"ZeroedDataAndNoDirectory",
       [](const Sound &s) {
         // The same damage as in the row before, but with the directory gone too: the result is
         // now that of the damaged archive, while docs/b.txt must still be reported as failed.
         return zeroed(cutAt(s.bytes, s.directoryStart), s.dataStart[2] + 50, 200);
       },
       {"a.txt", "docs/c.bin", "d.txt", "e.txt", "f.txt"},
       {"docs/b.txt"},
       UZ_DAMAGED_ARCHIVE},
      {"ZeroedLocalHeaderAndNoDirectory",
       [](const Sound &s) {
         // 30 bytes are the fixed part of a local header, signature included. With it gone
         // docs/c.bin is no longer recognisable as an entry, so it is expected neither among the
         // intact nor among the failed. The unsigned descriptor of docs/b.txt just before it loses
         // the record that would confirm it.
         return zeroed(cutAt(s.bytes, s.directoryStart), s.recordStart[3], 30);
       },
       {"a.txt", "docs/b.txt", "d.txt", "e.txt", "f.txt"},
       {},
       UZ_DAMAGED_ARCHIVE,
       {"docs/b.txt"}},
      {"AnotherArchiveAfterTheCutDirectory",
       [](const Sound &s) {
         // The record of g.txt follows a 20-byte remnant of the first directory, so the walk has
         // to go on past that remnant to find it. The size and seed must match the content the
         // test expects for g.txt.
         const std::string second = buildZip({fileEntry("g.txt", sampleText(3000, 7), kDeflated)});
         return cutAt(s.bytes, s.directoryStart + 20) +
                cutAt(second, second.find(std::string("PK\x01\x02", 4)) + 20);
       },
       {"a.txt", "docs/b.txt", "docs/c.bin", "d.txt", "e.txt", "f.txt", "g.txt"},
       {},
       UZ_DAMAGED_ARCHIVE},
  };
}

// Runs every layout with every row: 4 layouts times 9 rows make 36 tests.
class BrokenArchive : public ::testing::TestWithParam<std::tuple<Layout, DamageRow>> {};

TEST_P(BrokenArchive, GivesBackEveryIntactEntry) {
  const auto &[layout, row] = GetParam();
  const Sound sound = soundArchive(layout);
  std::map<std::string, std::string> contents;
  for (const EntrySpec &entry : sound.entries) contents[entry.name] = entry.content;
  // Only one row holds g.txt. It is added here because looking up an unknown name in the map would
  // quietly give an empty string to compare with.
  contents["g.txt"] = sampleText(3000, 7);

  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.extension = true;
  const CheckedRun run = extractChecked(sandbox, row.damage(sound), request);
  EXPECT_RESULT(run.outcome.result, row.result);
  expectHarmless(run);
  // A copy, because the row is a shared constant parameter and the unsigned layout has to take
  // names out.
  std::set<std::string> intact = row.intact;
  if (layout == Layout::UnsignedDescriptors)
    for (const std::string &name : row.lostUnsigned) intact.erase(name);
  for (const std::string &name : intact) EXPECT_EQ(fileAt(run.extracted, name), contents[name]);
  // The reverse check: a damaged or lost entry must not leave a file behind, not even a partial
  // one. Folders are not judged here.
  for (const auto &[path, node] : run.extracted)
    if (node.type == NodeType::File) {
      EXPECT_TRUE(intact.count(path)) << path << " was made";
    }
  for (const std::string &name : row.failed)
    EXPECT_THAT(run.outcome.linesMentioning(name), Not(IsEmpty())) << name << " not reported";
  if (row.result == UZ_DAMAGED_ARCHIVE) {
    EXPECT_THAT(run.outcome.linesMentioning("recovered"), Not(IsEmpty()));
    // Stops the test here if there are no results, since back() on an empty vector is undefined.
    // The archive's own result has an empty name and comes after those of the entries.
    ASSERT_FALSE(run.outcome.entryResults.empty());
    const EntryResultCall &last = run.outcome.entryResults.back();
    EXPECT_EQ(last.entryName, "");
    EXPECT_EQ(last.result, UZ_DAMAGED_ARCHIVE);
    EXPECT_THAT(last.reason, HasSubstr("recovered"));
  }
}

INSTANTIATE_TEST_SUITE_P(Recovery, BrokenArchive,
                         ::testing::Combine(::testing::Values(Layout::Sizes, Layout::Descriptors,
                                                              Layout::UnsignedDescriptors,
                                                              Layout::Zip64),
                                            ::testing::ValuesIn(damageRows())),
                         [](const auto &testRow) {
                           // Gives names such as Zip64_CutInsideALocalHeader.
                           return std::string(layoutName(std::get<0>(testRow.param))) + "_" +
                                  std::get<1>(testRow.param).label;
                         });

// Headers whose data has no end: each would send a search to the end of the
// file, so a walk without a bound on its searches takes quadratic time.
std::string headersWithoutEnds(size_t count) {
  EntrySpec entry = fileEntry("a.txt", std::string(60, 'x'));
  entry.dataDescriptor = true;
  std::string record = localRecord(entry);
  // Keeps the header, which announces a descriptor, and the 60 bytes after it, and drops the rest
  // of the record.
  record.resize(localHeaderSize(entry) + 60);  // no descriptor follows
  std::string bytes;
  // With 20000 records, a search from each header to the end would pass over 20000 + 19999 + ... +
  // 1 records, about 200 million in all.
  for (size_t i = 0; i < count; ++i) bytes += record;
  return bytes;
}

// Files that are not zip archives, or whose local headers lead nowhere, are
// refused as before and make nothing.
TEST(BrokenArchive, NotAZipStaysRefused) {
  // Four kinds of input: plain noise, a local header signature before noise, the same signature
  // before zeros, and a long row of headers whose data has no end.
  for (const std::string &bytes :
       {noise(200000, 8), std::string("PK\x03\x04", 4) + noise(200000, 9),
        std::string("PK\x03\x04", 4) + std::string(100, '\0'), headersWithoutEnds(20000)}) {
    Sandbox sandbox;
    const CheckedRun run = extractChecked(sandbox, bytes);
    EXPECT_RESULT(run.outcome.result, UZ_BAD_ARCHIVE);
    expectHarmless(run);
    EXPECT_THAT(run.extracted, IsEmpty());
  }
}

// The safety rules hold for recovered entries: names that climb out stay
// inside, and a recovered link (its mode is in the lost directory) is never
// created as a link.
TEST(BrokenArchive, RecoveredEntriesAreHeldToTheSameRules) {
  const std::string bytes = buildZip(
      {fileEntry("../escape.txt", "out\n", kDeflated), fileEntry("/etc/absolute.txt", "abs\n"),
       symlinkEntry("link", "/etc/passwd"), fileEntry("kept.txt", "kept\n", kDeflated)});
  // Cuts at the first central directory signature, leaving only the local records. Were it not
  // found, substr would return the whole archive and the damaged result expected below would not
  // come.
  const std::string withoutDirectory = bytes.substr(0, bytes.find(std::string("PK\x01\x02", 4)));
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, withoutDirectory);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_DAMAGED_ARCHIVE);
  EXPECT_EQ(fileAt(run.extracted, "kept.txt"), "kept\n");
  for (const auto &[path, node] : run.extracted) EXPECT_NE(node.type, NodeType::Link) << path;
  // The sizes the caller is told count every recovered entry.
  EXPECT_EQ(run.outcome.summary.EntryCount, 4u);
  // 4 + 4 + 11 + 5 = 24 bytes: the link counts with the length of its target text, and entries
  // that may not be written as named count as well.
  EXPECT_EQ(run.outcome.summary.TotalSize, std::string("out\nabs\n/etc/passwdkept\n").size());
}

// A lost directory whose entries all fail gave back nothing: the archive
// fails as a whole, for its own reason, and says nothing was recovered.
struct NothingRow {
  const char *label;
  std::vector<EntrySpec> entries;
  // One value for the whole row, so the entries of a row must all fail in the same way.
  int32_t entryResult;  // what each entry reports
};
PRINT_ROW_BY_LABEL(NothingRow)

EntrySpec withCrc(EntrySpec entry, uint32_t crc) {
  // Sets a checksum that does not belong to the content, so the data decodes but fails its check.
  entry.crc = crc;
  return entry;
}

EntrySpec withMethod(EntrySpec entry, uint16_t method) {
  // Sets the method number and the compressed bytes by hand; the noise need not decode, as the
  // entry is to be refused for its method.
  entry.method = method;
  entry.compressed = noise(64, 9);
  return entry;
}

class NothingRecovered : public ::testing::TestWithParam<NothingRow> {};

// Removes the directory from an otherwise complete archive, so the local records are found but
// each entry fails for the reason its row sets up.
TEST_P(NothingRecovered, IsABadArchive) {
  const NothingRow &row = GetParam();
  const std::string bytes = buildZip(row.entries);
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.extension = true;
  const CheckedRun run =
      extractChecked(sandbox, bytes.substr(0, bytes.find(std::string("PK\x01\x02", 4))), request);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_ARCHIVE);
  expectHarmless(run);
  EXPECT_THAT(run.extracted, IsEmpty());
  // One result per entry and one for the archive: two entries give three results, with the
  // archive's at index 2. The assertion also guards the indexing below.
  ASSERT_EQ(run.outcome.entryResults.size(), row.entries.size() + 1);
  for (size_t i = 0; i < row.entries.size(); ++i) {
    EXPECT_EQ(run.outcome.entryResults[i].entryName, row.entries[i].name);
    EXPECT_RESULT(run.outcome.entryResults[i].result, row.entryResult);
  }
  const EntryResultCall &archive = run.outcome.entryResults.back();
  EXPECT_EQ(archive.entryName, "");
  EXPECT_RESULT(archive.result, UZ_BAD_ARCHIVE);
  EXPECT_THAT(archive.reason, HasSubstr("its central directory is missing"));
  EXPECT_THAT(archive.reason, Not(HasSubstr("were recovered")));
  // The messages must not claim a recovery either, not just the reason of the final result.
  EXPECT_THAT(run.outcome.linesMentioning("were recovered"), IsEmpty());
}

// The rows cover three stages at which an entry can fail: its name, its method and the check of
// its data.
INSTANTIATE_TEST_SUITE_P(Recovery, NothingRecovered,
                         ::testing::Values(NothingRow{"EveryEntryRefused",
                                                      {fileEntry("../a.txt", "a\n"),
                                                       fileEntry("../b.txt", "b\n")},
                                                      UZ_UNSAFE_ENTRY},
                                           NothingRow{"EveryEntryUnsupported",
                                                      {withMethod(fileEntry("a.bin", "a"), 97),
                                                       withMethod(fileEntry("b.bin", "b"), 96)},
                                                      UZ_UNSUPPORTED_METHOD},
                                           NothingRow{"EveryEntryDamaged",
                                                      {withCrc(fileEntry("a.txt", "a\n"), 1),
                                                       withCrc(fileEntry("b.txt", "b\n"), 2)},
                                                      UZ_BAD_DATA}),
                         [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
