// Several workers must give exactly what one gives: the same files, the same
// result and the same callbacks, in entry order, on the calling thread.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "EncryptedZip.h"
#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::IsEmpty;
using ::testing::Values;

const uint16_t kMethods[] = {kStored, kDeflated, kBzip2, kLzma, kXz, kZstd};

std::vector<EntrySpec> mixedEntries(size_t count) {
  std::vector<EntrySpec> entries;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = (i * 7919) % 300000;
    const unsigned seed = static_cast<unsigned>(i);
    EntrySpec entry =
        fileEntry("part" + std::to_string(i % 5) + "/entry" + std::to_string(i) + ".dat",
                  i % 3 == 0 ? noise(size, seed) : sampleText(size, seed), kMethods[i % 6]);
    entry.dataDescriptor = i % 4 == 1;
    entry.externalAttributes = (i % 2 ? 0100755u : 0100640u) << 16;
    addExtra(entry, extendedTimestampExtra(1500000000 + static_cast<int64_t>(i) * 3600));
    entries.push_back(entry);
  }
  return entries;
}

// An entry large enough to be decoded on several threads: text, whose
// dynamic blocks the workers find, and noise, stored in stored blocks.
const EntrySpec &largeDeflateEntry() {
  static const EntrySpec entry = [] {
    std::string content;
    for (unsigned i = 0; i < 44; ++i)
      content += i % 4 == 1 ? sampleText(1u << 20, i) : noise(1u << 20, i);
    EntrySpec e = fileEntry("large/deflated.bin", content, kDeflated);
    e.compressed = compress(kDeflated, content);
    return e;
  }();
  return entry;
}

// `entry` as "large/bad-crc.bin" with a CRC its content does not have, over
// a file of that name the user had, older than the entry.
EntrySpec withBadCrcOverAFileTheUserHad(const Sandbox &s, EntrySpec entry) {
  entry.name = "large/bad-crc.bin";
  entry.crc = crc32Of(entry.content) ^ 0x10000u;
  fs::create_directories(s.destination() / "large");
  std::ofstream(s.destination() / entry.name) << "the file the user had\n";
  fs::last_write_time(s.destination() / entry.name,
                      fs::file_time_type(std::chrono::hours(24 * 365 * 45)));
  return entry;
}

// A stored entry large enough to be copied on several threads at once.
const EntrySpec &largeStoredEntry() {
  static const EntrySpec entry = fileEntry("large/stored.bin", noise((33u << 20) + 7, 5), kStored);
  return entry;
}

// An xz entry of many blocks, as multi-threaded encoders write it, large
// enough for its blocks to be decoded on several threads, each written at
// its place; its last block is shorter than the others.
const EntrySpec &largeXzEntry() {
  static const EntrySpec entry = [] {
    std::string content;
    for (unsigned i = 0; i < 14; ++i)
      content += i % 3 == 1 ? sampleText(1u << 20, i) : noise(1u << 20, i);
    content += sampleText(12345, 99);
    EntrySpec e = fileEntry("large/blocks.xz.bin", content, kXz);
    e.compressed = xzInBlocks(content, 1u << 20);
    return e;
  }();
  return entry;
}

struct ParallelRow {
  const char *label;
  std::function<void(const Sandbox &)>
      make;  // writes archive.zip and whatever the destination holds before
  std::function<void(RunRequest &)> adjust;  // answers and options
};
PRINT_ROW_BY_LABEL(ParallelRow)

void writeZip(const Sandbox &sandbox, const std::vector<EntrySpec> &entries) {
  sandbox.writeArchive(buildZip(entries));
}

// A file the destination holds before the run, under an entry's name.
void placeExisting(const Sandbox &s, const std::string &name, size_t i) {
  const fs::path existing = s.destination() / name;
  fs::create_directories(existing.parent_path());
  std::ofstream(existing) << "existing " << i << "\n";
  // The same time in both runs' sandboxes.
  fs::last_write_time(
      existing, fs::file_time_type(std::chrono::seconds(0)) + std::chrono::hours(24 * 365 * 45));
}

std::vector<ParallelRow> parallelRows() {
  return {
      {"MixedMethods", [](const Sandbox &s) { writeZip(s, mixedEntries(60)); }, {}},
      {"LargeEntries",
       [](const Sandbox &s) {
         writeZip(s, {fileEntry("big1.txt", sampleText(12u << 20, 1), kDeflated),
                      fileEntry("big2.bin", noise(6u << 20, 2), kStored),
                      fileEntry("big3.txt", sampleText(8u << 20, 3), kZstd)});
       },
       {}},
      // Copied in runs on several threads: its size is not a multiple of
      // any number of runs, and with a bad CRC the file it would replace stays.
      {"LargeStoredEntry",
       [](const Sandbox &s) {
         writeZip(s, {fileEntry("first.txt", "first"), largeStoredEntry(),
                      fileEntry("last.txt", "last")});
       },
       {}},
      {"LargeStoredEntryBadCrc",
       [](const Sandbox &s) {
         EntrySpec bad = largeStoredEntry();
         bad.crc = crc32Of(bad.content) ^ 0x4000u;
         fs::create_directories(s.destination() / "large");
         std::ofstream(s.destination() / bad.name) << "the file the user had\n";
         fs::last_write_time(s.destination() / bad.name,
                             fs::file_time_type(std::chrono::hours(24 * 365 * 45)));
         writeZip(s, {bad, fileEntry("last.txt", "last")});
       },
       [](RunRequest &r) { r.options.OverwriteMode = UZ_OVERWRITE_ALWAYS; }},
      {"LargeDeflateEntry",
       [](const Sandbox &s) {
         writeZip(s, {fileEntry("first.txt", "first"), largeDeflateEntry(),
                      fileEntry("last.txt", sampleText(5000, 4), kDeflated)});
       },
       {}},
      {"LargeXzEntry",
       [](const Sandbox &s) {
         writeZip(s,
                  {fileEntry("first.txt", "first"), largeXzEntry(), fileEntry("last.txt", "last")});
       },
       {}},
      // A block with a byte changed; a bad CRC, with the file it would
      // replace kept; a declared size the index does not give, and an index
      // cut off, which the stream decoder judges.
      {"LargeXzEntryDamaged",
       [](const Sandbox &s) {
         EntrySpec changed = largeXzEntry();
         (*changed.compressed)[changed.compressed->size() / 2] ^= 0x10;
         const EntrySpec badCrc = withBadCrcOverAFileTheUserHad(s, largeXzEntry());
         EntrySpec longer = largeXzEntry();
         longer.name = "large/longer.bin";
         longer.size = longer.content.size() + 1;
         EntrySpec cut = largeXzEntry();
         cut.name = "large/cut.bin";
         cut.compressed = cut.compressed->substr(0, cut.compressed->size() - 20);
         writeZip(s, {changed, badCrc, longer, cut, fileEntry("last.txt", "last")});
       },
       [](RunRequest &r) { r.options.OverwriteMode = UZ_OVERWRITE_ALWAYS; }},
      // Cut short, with a bit changed a little after its middle, and with a
      // bad CRC over a file the user had, which stays.
      {"LargeDeflateEntryDamaged",
       [](const Sandbox &s) {
         EntrySpec cut = largeDeflateEntry();
         cut.compressed = cut.compressed->substr(0, cut.compressed->size() * 2 / 3);
         EntrySpec changed = largeDeflateEntry();
         changed.name = "large/changed.bin";
         (*changed.compressed)[changed.compressed->size() / 2 + 12345] ^= 0x10;
         const EntrySpec badCrc = withBadCrcOverAFileTheUserHad(s, largeDeflateEntry());
         writeZip(s, {cut, changed, badCrc, fileEntry("last.txt", "last")});
       },
       [](RunRequest &r) { r.options.OverwriteMode = UZ_OVERWRITE_ALWAYS; }},
      {"BadCrcInTheMiddle",
       [](const Sandbox &s) {
         auto entries = mixedEntries(30);
         entries[12].crc = crc32Of(entries[12].content) ^ 1u;
         entries[20].crc = crc32Of(entries[20].content) ^ 2u;
         writeZip(s, entries);
       },
       {}},
      {"UnsafeAndUnsupported",
       [](const Sandbox &s) {
         auto entries = mixedEntries(20);
         entries[3].name = "../escape.txt";
         entries[9].method = 98;
         entries[9].compressed = noise(100, 1);
         entries.push_back(symlinkEntry("link", "../../outside"));
         entries.push_back(fileEntry("after.txt", "after"));
         writeZip(s, entries);
       },
       {}},
      {"EncryptedWithoutPassword",
       [](const Sandbox &s) {
         std::vector<SealedEntry> entries;
         for (int i = 0; i < 12; ++i)
           entries.push_back(
               {"e" + std::to_string(i) + ".txt", sampleText(50000, static_cast<unsigned>(i)),
                i % 4 == 2 ? Encryption::Aes256
                           : (i % 4 == 3 ? Encryption::Traditional : Encryption::None)});
         writeEncryptedZip(s.root() / "archive.zip", entries, "SECRET", "wrong");
       },
       {}},
      {"ReplaceAnsweredNo",
       [](const Sandbox &s) {
         auto entries = mixedEntries(20);
         for (size_t i : {2u, 7u, 15u}) placeExisting(s, entries[i].name, i);
         writeZip(s, entries);
       },
       [](RunRequest &r) {
         r.answers.replace = [](const std::string &) { return UZ_REPLACE_NO; };
       }},
      // Existing files among new ones in folders the call did not make: the
      // answers go by the order of the questions, so a question out of turn
      // changes the tree.
      {"ReplaceAnsweredInTurn",
       [](const Sandbox &s) {
         auto entries = mixedEntries(40);
         for (size_t i = 0; i < entries.size(); ++i) {
           fs::create_directories((s.destination() / entries[i].name).parent_path());
           if (i % 5 == 1) placeExisting(s, entries[i].name, i);
         }
         writeZip(s, entries);
       },
       [](RunRequest &r) {
         r.answers.replace = [asked = 0](const std::string &) mutable {
           return ++asked % 2 == 0 ? UZ_REPLACE_YES : UZ_REPLACE_NO;
         };
       }},
      {"WithPatterns", [](const Sandbox &s) { writeZip(s, mixedEntries(40)); },
       [](RunRequest &r) {
         r.include = {"part[13]/*"};
         r.exclude = {"*7.dat"};
       }},
      // Each later entry needs a name an earlier, still large, entry is
      // writing: as a folder, as the same file, or under a folder of files.
      {"NameClashes",
       [](const Sandbox &s) {
         const auto big = [](unsigned seed) { return sampleText(3u << 20, seed); };
         writeZip(s, {fileEntry("x", big(1), kDeflated), fileEntry("x/inside.txt", "a"),
                      fileEntry("dup.txt", big(2), kDeflated), fileEntry("dup.txt", "second"),
                      fileEntry("d/a.txt", big(3), kDeflated), fileEntry("d/b.txt", big(4)),
                      fileEntry("d/a.txt/deeper.txt", "b"), fileEntry("d", "file over folder"),
                      fileEntry("d/c.txt", "c"), fileEntry("last.txt", "last")});
       },
       [](RunRequest &r) { r.options.OverwriteMode = UZ_OVERWRITE_ALWAYS; }},
      {"Truncated",
       [](const Sandbox &s) {
         const std::string zip = buildZip(mixedEntries(20));
         s.writeArchive(zip.substr(0, zip.size() / 2));
       },
       {}},
  };
}

// Each kind of callback's calls in a form that can be compared between runs:
// the sandbox's own path, which differs, is written as <sandbox>. Workers may
// interleave kinds differently (service calls run ahead of the lines), but
// within a kind the calls are the same and in entry order.
std::map<std::string, std::vector<std::string>> protocol(const RunOutcome &outcome,
                                                         const Sandbox &sandbox) {
  static const char *const kinds[] = {"print",    "sound",   "replace",
                                      "password", "message", "service"};
  const std::string root = sandbox.root().string();
  std::map<std::string, std::vector<std::string>> out;
  for (const CallbackCall &call : outcome.calls) {
    std::string text = call.text;
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root))
      text.replace(at, root.size(), "<sandbox>");
    out[kinds[static_cast<int>(call.kind)]].push_back(text + " " + std::to_string(call.size));
  }
  return out;
}

// Runs the engine on a sandbox the row has already made.
CheckedRun runWith(const ParallelRow &row, const Sandbox &sandbox, int32_t threads) {
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  if (row.adjust) row.adjust(request);
  return runChecked(sandbox, request);
}

// Inode numbers always differ, and folders' times are those of their creation.
FileTree comparable(FileTree tree) {
  for (auto &[path, node] : tree) {
    node.inode = 0;
    if (node.type == NodeType::Folder) node.modifiedNs = 0;
  }
  return tree;
}

class ParallelMatchesSequential
    : public ::testing::TestWithParam<std::tuple<ParallelRow, int32_t>> {};

TEST_P(ParallelMatchesSequential, SameTreeResultAndCallbacks) {
  const auto [row, threads] = GetParam();
  Sandbox sequentialBox, parallelBox;
  row.make(sequentialBox);
  row.make(parallelBox);
  // One archive for both runs: fixtures stamped with the time they were made
  // would otherwise differ when built a clock tick apart.
  std::filesystem::copy_file(sequentialBox.root() / "archive.zip",
                             parallelBox.root() / "archive.zip",
                             std::filesystem::copy_options::overwrite_existing);
  const CheckedRun sequential = runWith(row, sequentialBox, 1);
  const CheckedRun parallel = runWith(row, parallelBox, threads);

  expectHarmless(sequential);
  expectHarmless(parallel);
  EXPECT_RESULT(parallel.outcome.result, sequential.outcome.result);
  EXPECT_THAT(changes(comparable(sequential.extracted), comparable(parallel.extracted)), IsEmpty());
  EXPECT_EQ(protocol(sequential.outcome, sequentialBox), protocol(parallel.outcome, parallelBox));
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelMatchesSequential,
                         Combine(::testing::ValuesIn(parallelRows()), Values(0, 4)),
                         [](const auto &testRow) {
                           return std::string(std::get<0>(testRow.param).label) + "_Threads" +
                                  std::to_string(std::get<1>(testRow.param));
                         });

// Service calls name the selected entries in archive order, whatever the workers do.
TEST(ParallelCallbacks, ArriveInEntryOrderOnTheCallingThread) {
  const std::vector<EntrySpec> entries = mixedEntries(60);
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Threads = 0;
  const CheckedRun run = extractChecked(sandbox, buildZip(entries), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  std::vector<std::string> names;
  for (const EntrySpec &entry : entries) names.push_back(entry.name);
  EXPECT_EQ(run.outcome.serviceNames(), names);
  // Each entry's first line comes in entry order too.
  size_t position = 0;
  for (const EntrySpec &entry : entries) {
    const std::vector<std::string> lines = run.outcome.lines();
    size_t found = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(entry.name) != std::string::npos) {
        found = i;
        break;
      }
    ASSERT_LT(found, lines.size()) << entry.name << " is not reported";
    EXPECT_GE(found, position) << entry.name << " reported out of order";
    position = found;
  }
}

// Two archives of the same shape, their entries at the same offsets, read one
// after the other on one thread: each gives its own bytes, not what a read of
// the other left behind.
TEST(OneThread, ArchivesOfTheSameShapeKeepTheirOwnContent) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Threads = 1;
  for (const std::string which : {"first", "other"}) {
    SCOPED_TRACE(which);
    sandbox.clearDestination();
    const CheckedRun run = extractChecked(
        sandbox,
        buildZip({fileEntry("a.txt", which + " a\n"), fileEntry("dir/b.txt", which + " b\n")}),
        request);
    EXPECT_RESULT(run.outcome.result, UZ_OK);
    EXPECT_EQ(fileAt(run.extracted, "a.txt"), which + " a\n");
    EXPECT_EQ(fileAt(run.extracted, "dir/b.txt"), which + " b\n");
  }
}

}  // namespace
}  // namespace ziptest
