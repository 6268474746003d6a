// Fields other readers take as they stand: 32-bit sizes and offsets of
// exactly 0xFFFFFFFF in entries without a ZIP64 field, and disk numbers that
// do not describe a split archive.
#include <filesystem>
#include <fstream>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::IsEmpty;

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Archives of more than 4 GiB, mostly a hole, are written outside the
// sandbox: its files are read whole to see what changed.
CheckedRun runOnLargeFile(const Sandbox &sandbox, const std::filesystem::path &archive,
                          RunRequest request) {
  request.archive = archive;
  return runChecked(sandbox, request);
}

// The local header of the first entry starts at byte 0xFFFFFFFF, after a
// hole, and its central record says so in 32 bits; the next entry lies past
// 4 GiB, with a ZIP64 field.
TEST(Max32Values, OffsetWithoutZip64FieldIsTheOffset) {
  ArchiveSpec archive;
  archive.hole = kMax32;
  archive.entries = {fileEntry("at-max.txt", sampleText(3000, 1), kDeflated),
                     fileEntry("after.txt", "after\n")};
  archive.entries[0].noZip64AtMax32 = true;
  const Sandbox holder;
  const std::filesystem::path path = holder.root() / "large.zip";
  writeAfterHole(path, archive.hole, buildZip(archive));

  const Sandbox sandbox;
  const CheckedRun run = runOnLargeFile(sandbox, path, sandbox.request());
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "at-max.txt"), archive.entries[0].content);
  EXPECT_EQ(fileAt(run.extracted, "after.txt"), "after\n");
}

// A stored entry of exactly 0xFFFFFFFF zero bytes (a hole on disk), sizes in
// 32 bits and no ZIP64 field, is tested whole: its CRC-32 is 0. Testing
// reads the 4 GiB without writing them.
TEST(Max32Values, SizeWithoutZip64FieldIsTheSize) {
  EntrySpec entry = fileEntry("four-gib.bin", "");
  entry.compressed = "";
  entry.size = entry.compressedSize = kMax32;
  entry.crc = 0;
  entry.noZip64AtMax32 = true;
  entry.localOffset = 0;  // written below, before the hole that holds its data
  ArchiveSpec archive;
  archive.entries = {entry};
  const std::string header = localRecord(entry);
  archive.hole = header.size() + kMax32;
  const Sandbox holder;
  const std::filesystem::path path = holder.root() / "large.zip";
  writeAfterHole(path, archive.hole, buildZip(archive));
  std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
      .write(header.data(), static_cast<std::streamsize>(header.size()));

  const Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.TestOnly = 1;
  const CheckedRun run = runOnLargeFile(sandbox, path, request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(run.outcome.summary.TotalSize, kMax32);
  EXPECT_THAT(run.outcome.linesMentioning("four-gib.bin"), ::testing::SizeIs(1));
  EXPECT_THAT(run.extracted, IsEmpty());
}

// Disk numbers of the end record and of an entry that do not agree on a
// split archive: the directory is sound, and the archive extracts.
struct DiskRow {
  const char *label;
  uint16_t disk;           // the end record's own disk
  uint16_t directoryDisk;  // where it says the directory starts
  uint16_t entryDisk;      // where the second entry says it starts
};
PRINT_ROW_BY_LABEL(DiskRow)

void putU16At(std::string &bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

class DiskNumbers : public ::testing::TestWithParam<DiskRow> {};

TEST_P(DiskNumbers, ThatDisagreeAreNoSplitArchive) {
  const DiskRow &row = GetParam();
  std::string zip =
      buildZip({fileEntry("a.txt", sampleText(3000, 1), kDeflated), fileEntry("b.txt", "bee\n")});
  const size_t end = zip.size() - 22;
  putU16At(zip, end + 4, row.disk);
  putU16At(zip, end + 6, row.directoryDisk);
  const size_t second = zip.rfind(std::string("PK\x01\x02", 4));
  putU16At(zip, second + 34, row.entryDisk);

  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, zip);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "a.txt"), sampleText(3000, 1));
  EXPECT_EQ(fileAt(run.extracted, "b.txt"), "bee\n");
  EXPECT_THAT(run.outcome.linesMentioning("split"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DiskNumbers,
    ::testing::Values(DiskRow{"EndRecordOnALaterDiskEntriesOnTheFirst", 3, 1, 0},
                      DiskRow{"DirectoryOnADiskAfterTheLast", 0, 2, 0},
                      DiskRow{"DiskNumbersAtMax16WithoutZip64", 0xFFFF, 0xFFFF, 0},
                      DiskRow{"EntryOnADiskPastTheLast", 1, 1, 5}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

}  // namespace
}  // namespace ziptest
