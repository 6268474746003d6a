// The parallel deflate decoders, the one that hands its output over in
// order and the one that cuts a stream into runs from a scan, give the
// single-stream decoder's output on streams of every shape zlib writes,
// with chunks small enough that a few hundred KiB make many of them, and
// judge damaged streams as it does.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <random>

#include "CaseName.h"
#include "DecodeRun.h"
#include "DeflateChunks.h"
#include "LibraryDecoders.h"
#include "MarkerInflate.h"
#include "ParallelInflate.h"
#include "TestData.h"

namespace codecs_test {
namespace {

using unzip32::codecs::DecodeStatus;

constexpr unsigned kThreads = 3;

struct Compression {
  int level = 6;
  // Blocks of 2^(memLevel + 6) symbols at most: small ones make many blocks
  // in a short stream, as long streams have.
  int memLevel = 2;
  int strategy = Z_DEFAULT_STRATEGY;
  size_t flushEvery = 0;  // 0: no flushes
  int flush = Z_NO_FLUSH;
};

// Raw deflate as zlib writes it, flushing after every `flushEvery` bytes.
Bytes deflateRaw(const Bytes &data, Compression c) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, c.level, Z_DEFLATED, -15, c.memLevel, c.strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 64 +
            (c.flushEvery ? data.size() / c.flushEvery * 8 : 0));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  size_t at = 0;
  do {
    const size_t piece = c.flushEvery ? std::min(c.flushEvery, data.size() - at) : data.size() - at;
    z.next_in = const_cast<uint8_t *>(data.data() + at);
    z.avail_in = static_cast<uInt>(piece);
    at += piece;
    const int flush = at == data.size() ? Z_FINISH : c.flush;
    const int rc = deflate(&z, flush);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END);
  } while (at < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

DecodeOutcome decodeParallel(const Bytes &stream, size_t chunkSize, Chunking pieces = {},
                             unzip32::codecs::ParallelInflateCounts *counts = nullptr) {
  auto decoder = unzip32::codecs::makeParallelInflateDecoder(kThreads, chunkSize, counts);
  return decodeAll(*decoder, stream, pieces);
}

DecodeOutcome decodeSingle(const Bytes &stream) {
  auto decoder = unzip32::codecs::makeInflateDecoder();
  return decodeAll(*decoder, stream);
}

Bytes repeated(const Bytes &part, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Shape {
  const char *name;
  std::function<Bytes()> data;
  Compression compression;
  // Whether the workers find most 4 KiB chunks' first blocks (fixed blocks
  // are not searched for; a chunk inside a long run is all one block).
  bool found = true;
};

void PrintTo(const Shape &s, std::ostream *os) {
  *os << s.name;
}

const Shape kShapes[] = {
    {"TextLevel6", [] { return words(600000, 1); }, {}},
    {"TextLevel1", [] { return words(400000, 2); }, {.level = 1}},
    // Stored blocks of 64 KiB, longer than all a 4 KiB decoder holds.
    {"StoredLevel0", [] { return words(300000, 3); }, {.level = 0}, false},
    {"Incompressible", [] { return randomBytes(300000, 4); }, {}},
    {"FixedHuffman", [] { return words(300000, 5); }, {.strategy = Z_FIXED}, false},
    {"HuffmanOnly", [] { return words(300000, 6); }, {.strategy = Z_HUFFMAN_ONLY}},
    {"RunLengths",
     [] {
       return concat({run(100000, 'x'), words(100000, 7)});
     },
     {.strategy = Z_RLE}},
    {"FullFlushes", [] { return words(400000, 8); }, {.flushEvery = 5000, .flush = Z_FULL_FLUSH}},
    {"ManyShortSyncFlushedBlocks",
     [] { return words(200000, 9); },
     {.flushEvery = 300, .flush = Z_SYNC_FLUSH}},
    // Every match reaches about 32,000 bytes back, across every chunk edge.
    {"FarMatches", [] { return repeated(randomBytes(32000, 10), 12); }, {.level = 9}},
    // Huffman blocks of 28 KiB, each running through more chunks than are in flight.
    {"BlocksLongerThanAllInFlight",
     [] {
       Bytes data = randomBytes(400000, 17);
       for (uint8_t &b : data) b &= 0x7f;
       return data;
     },
     {.memLevel = 9, .strategy = Z_HUFFMAN_ONLY},
     false},
    // Blocks as long as zlib makes them, most longer than a chunk.
    {"LongBlocks", [] { return words(600000, 16); }, {.memLevel = 9}, false},
    {"Repetitive",
     [] {
       return concat({run(2 << 20, 'a'), words(50000, 11)});
     },
     {},
     false},
    {"TextAndRandom",
     [] {
       return concat({words(150000, 12), randomBytes(100000, 13), words(150000, 14)});
     },
     {.level = 9}},
    {"Tiny", [] { return words(10, 15); }, {}, false},
    {"Empty", [] { return Bytes{}; }, {}, false},
};

class ParallelInflateShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ParallelInflateShapes, GivesTheSingleStreamOutput) {
  const Bytes data = GetParam().data();
  const Bytes stream = deflateRaw(data, GetParam().compression);
  const DecodeOutcome single = decodeSingle(stream);
  ASSERT_EQ(single.status, DecodeStatus::End);
  ASSERT_EQ(single.output, data);
  for (const size_t chunk : {size_t{4} << 10, size_t{16} << 10, size_t{100} << 10}) {
    for (const Chunking pieces : {Chunking{}, Chunking{1000, 3000}, Chunking{65536, 1 << 20}}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", pieces " + std::to_string(pieces.input) +
                   "/" + std::to_string(pieces.output));
      unzip32::codecs::ParallelInflateCounts counts;
      const DecodeOutcome parallel = decodeParallel(stream, chunk, pieces, &counts);
      EXPECT_EQ(statusName(parallel.status), "End");
      EXPECT_TRUE(parallel.output == data) << "output differs";
      if (chunk == 4096 && GetParam().found) {
        EXPECT_GE(counts.trials, stream.size() / chunk / 2) << "few chunks decoded in parallel";
        EXPECT_FALSE(counts.singleStreamTail);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, ParallelInflateShapes, ::testing::ValuesIn(kShapes), CaseName());

// Two streams joined at a byte boundary: the first part ends with a sync
// flush, the second starts with a block, so with a chunk of the first part's
// size a block starts exactly at the chunk's edge.
struct Joined {
  Bytes stream;
  size_t edge;
  Bytes data;
};

Joined joinedAtEdge(const Bytes &first, const Bytes &second, Compression secondAs) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 2, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, first.size() + second.size()) + 4096);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = const_cast<uint8_t *>(first.data());
  z.avail_in = static_cast<uInt>(first.size());
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  const size_t edge = z.total_out;
  EXPECT_EQ(deflateParams(&z, secondAs.level, secondAs.strategy), Z_OK);
  z.next_in = const_cast<uint8_t *>(second.data());
  z.avail_in = static_cast<uInt>(second.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return {out, edge, concat({first, second})};
}

// Second parts of every block type, each joined at the edge and decoded with
// chunks that put the edge one byte before, at and one byte after a
// chunk's start; `storedBytes` sizes the stored part.
template <typename Check>
void forEachBlockAtAChunkEdge(size_t storedBytes, const Check &check) {
  struct Case {
    const char *name;
    Bytes second;
    Compression as;
  };
  const Case cases[] = {
      // A short dynamic final block that is all of the second chunk.
      {"FinalBlock", words(500, 21), {}},
      {"LongDynamic", words(200000, 22), {}},
      {"Stored", randomBytes(storedBytes, 23), {.level = 0}},
      {"Fixed", words(100000, 24), {.strategy = Z_FIXED}},
  };
  for (const Case &c : cases) {
    const Joined joined = joinedAtEdge(words(100000, 20), c.second, c.as);
    for (const size_t chunk : {joined.edge - 1, joined.edge, joined.edge + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      check(joined, chunk);
    }
  }
}

TEST(ParallelInflate, BlocksThatStartExactlyAtChunkEdges) {
  forEachBlockAtAChunkEdge(100000, [](const Joined &joined, size_t chunk) {
    const DecodeOutcome parallel = decodeParallel(joined.stream, chunk);
    EXPECT_EQ(statusName(parallel.status), "End");
    EXPECT_TRUE(parallel.output == joined.data) << "output differs";
  });
}

// A damaged stream is Damaged wherever the damage is; a change the stream
// still decodes with gives the single-stream decoder's output.
TEST(ParallelInflate, JudgesDamageAsTheSingleStreamDecoder) {
  const Bytes data = concat({words(300000, 30), randomBytes(20000, 31), words(100000, 32)});
  const Bytes stream = deflateRaw(data, {});
  for (const size_t cut : {size_t{1}, size_t{100}, stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    const Bytes truncated(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(statusName(decodeParallel(truncated, 8192).status), "Damaged");
  }
  // A block of the reserved type where a chunk's first block starts, after
  // chunks decoded in parallel.
  Joined joined = joinedAtEdge(words(100000, 34), words(100000, 35), {});
  joined.stream[joined.edge] = 0x07;
  EXPECT_EQ(statusName(decodeSingle(joined.stream).status), "Damaged");
  EXPECT_EQ(statusName(decodeParallel(joined.stream, 4096).status), "Damaged");
  EXPECT_EQ(statusName(decodeParallel(joined.stream, joined.edge).status), "Damaged");
  std::mt19937 rng(33);
  for (int i = 0; i < 100; ++i) {
    Bytes changed = stream;
    const size_t at = rng() % changed.size();
    changed[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    SCOPED_TRACE("bit flipped in byte " + std::to_string(at));
    const DecodeOutcome single = decodeSingle(changed);
    const DecodeOutcome parallel = decodeParallel(changed, 8192);
    ASSERT_NE(single.status, DecodeStatus::More);
    if (single.status == DecodeStatus::End) {
      EXPECT_EQ(statusName(parallel.status), "End");
      EXPECT_TRUE(parallel.output == single.output) << "output differs";
    } else {
      EXPECT_EQ(statusName(parallel.status), "Damaged");
    }
  }
}

// Fixed Huffman blocks are not searched for: after a few chunks decoded
// again one by one, the rest goes through the single stream.
TEST(ParallelInflate, HandsAStreamItCannotSplitToTheSingleStream) {
  const Bytes data = words(300000, 60);
  const Bytes stream = deflateRaw(data, {.strategy = Z_FIXED});
  unzip32::codecs::ParallelInflateCounts counts;
  const DecodeOutcome parallel = decodeParallel(stream, 4096, {}, &counts);
  EXPECT_EQ(statusName(parallel.status), "End");
  EXPECT_TRUE(parallel.output == data) << "output differs";
  EXPECT_TRUE(counts.singleStreamTail);
  EXPECT_EQ(counts.redone, 3u);
}

TEST(ParallelInflate, RefusesInputThatIsNoDeflate) {
  const Bytes reserved = {0x07, 0x00, 0x00, 0x00};  // a block of the reserved type 11
  EXPECT_EQ(statusName(decodeParallel(reserved, 4096).status), "Damaged");
  EXPECT_EQ(statusName(decodeParallel({}, 4096).status), "Damaged");
  EXPECT_EQ(statusName(decodeParallel(randomBytes(200000, 40), 4096).status), "Damaged");
}

// The block finder's answers, compared with where zlib's blocks start.
TEST(MarkerInflate, FindsTheFirstBlockStartAfterAnOffset) {
  const Joined joined = joinedAtEdge(words(100000, 50), coinFlips(200000, 51), {});
  Bytes padded = joined.stream;
  padded.resize(padded.size() + unzip32::codecs::kInflatePadding);
  const unzip32::codecs::StretchInput input{padded.data(), joined.stream.size()};
  // A little before the flush, the first start is the flush's empty stored
  // block, whose length field ends at the edge; after it, the edge itself.
  const auto found = unzip32::codecs::findBlockStart(input, (joined.edge - 40) * 8, UINT64_MAX,
                                                     UINT64_MAX, 1 << 20);
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->storedByte.has_value());
  EXPECT_EQ(*found->storedByte, joined.edge - 4);
  const auto next = unzip32::codecs::findBlockStart(input, (joined.edge - 3) * 8, UINT64_MAX,
                                                    UINT64_MAX, 1 << 20);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->bit, joined.edge * 8);
  // Decoded with its window unknown, the stretch from the edge gives the
  // second part, its references to the first part as markers.
  const auto stretch = unzip32::codecs::inflateStretch(input, joined.edge * 8, UINT64_MAX, 1 << 22,
                                                       nullptr, 0, false);
  EXPECT_EQ(static_cast<int>(stretch.end),
            static_cast<int>(unzip32::codecs::StretchEnd::FinalBlock));
  Bytes out(stretch.outputSize());
  const Bytes window(joined.data.begin() + 100000 - 32768, joined.data.begin() + 100000);
  ASSERT_TRUE(unzip32::codecs::resolveMarkers(stretch.marked.data() + stretch.markedStart,
                                              stretch.markedCount(), window.data(), window.size(),
                                              out.data()));
  std::copy(stretch.bytes.data() + stretch.bytesStart, stretch.bytes.data() + stretch.bytes.size(),
            out.begin() + static_cast<ptrdiff_t>(stretch.markedCount()));
  EXPECT_TRUE(out == Bytes(joined.data.begin() + 100000, joined.data.end()));
}

// ---- runs from a scan ----

using unzip32::codecs::DeflateLayout;
using unzip32::codecs::DeflateScanCounts;

unzip32::codecs::DeflateReader readerOf(const Bytes &stream) {
  return [&stream](uint64_t offset, uint8_t *data, size_t length) {
    ASSERT_LE(offset + length, stream.size()) << "read past the stream";
    std::copy_n(stream.begin() + static_cast<ptrdiff_t>(offset), length, data);
  };
}

std::optional<DeflateLayout> layoutOf(const Bytes &stream, uint64_t outputSize, size_t chunk,
                                      DeflateScanCounts *counts = nullptr) {
  return unzip32::codecs::readDeflateLayout(
      readerOf(stream), stream.size(), outputSize, kThreads, [] {}, chunk, counts);
}

// Decodes the layout's runs last first, each into its own place: the
// output, or the status of the first run that did not end.
struct RunsOutcome {
  DecodeStatus status = DecodeStatus::End;
  Bytes output;
};
RunsOutcome decodeRuns(const Bytes &stream, const DeflateLayout &layout, uint64_t outputSize) {
  RunsOutcome outcome;
  outcome.output.assign(outputSize, 0);
  uint64_t expectedOffset = 0;
  for (const unzip32::codecs::DeflateRun &run : layout.runs) {
    EXPECT_EQ(run.outputOffset, expectedOffset) << "the runs do not tile the output";
    expectedOffset += run.outputSize;
  }
  EXPECT_EQ(expectedOffset, outputSize);
  for (size_t i = layout.runs.size(); i-- > 0;) {
    const unzip32::codecs::DeflateRun &run = layout.runs[i];
    uint64_t at = run.outputOffset;
    const DecodeStatus status = unzip32::codecs::decodeDeflateRun(
        run, stream.size(), readerOf(stream), [&](const uint8_t *data, size_t length) {
          EXPECT_LE(at + length, run.outputOffset + run.outputSize) << "a run wrote past its end";
          if (at + length > outputSize) return false;
          std::copy_n(data, length, outcome.output.begin() + static_cast<ptrdiff_t>(at));
          at += length;
          return true;
        });
    if (status != DecodeStatus::End) {
      outcome.status = status;
      return outcome;
    }
  }
  return outcome;
}

class DeflateRunsShapes : public ::testing::TestWithParam<Shape> {};

// Where the scan gives runs, they decode to the stream's bytes; where the
// workers find the chunks' starts, it gives them.
TEST_P(DeflateRunsShapes, GiveTheStreamsBytes) {
  const Bytes data = GetParam().data();
  const Bytes stream = deflateRaw(data, GetParam().compression);
  for (const size_t chunk : {size_t{4} << 10, size_t{16} << 10, size_t{100} << 10}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    DeflateScanCounts counts;
    const std::optional<DeflateLayout> layout = layoutOf(stream, data.size(), chunk, &counts);
    if (stream.size() <= chunk) {
      EXPECT_FALSE(layout) << "one chunk is for the stream decoder";
      continue;
    }
    if (GetParam().found) {
      ASSERT_TRUE(layout) << "the scan gave no runs";
      EXPECT_LE(counts.rescanned, counts.chunks / 4);
    }
    if (!layout) continue;
    EXPECT_GE(layout->runs.size(), 1u);
    const RunsOutcome runs = decodeRuns(stream, *layout, data.size());
    EXPECT_EQ(statusName(runs.status), "End");
    EXPECT_TRUE(runs.output == data) << "output differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DeflateRunsShapes, ::testing::ValuesIn(kShapes), CaseName());

// A stored block longer than a chunk is left to the stream decoder: the
// stored part here is shorter.
TEST(DeflateRuns, BlocksThatStartExactlyAtChunkEdges) {
  forEachBlockAtAChunkEdge(12000, [](const Joined &joined, size_t chunk) {
    const std::optional<DeflateLayout> layout = layoutOf(joined.stream, joined.data.size(), chunk);
    ASSERT_TRUE(layout) << "the scan gave no runs";
    const RunsOutcome runs = decodeRuns(joined.stream, *layout, joined.data.size());
    EXPECT_EQ(statusName(runs.status), "End");
    EXPECT_TRUE(runs.output == joined.data) << "output differs";
  });
}

// What the single stream finds damaged is no layout or a damaged run;
// what it decodes, the runs decode alike or the stream decoder is left it.
TEST(DeflateRuns, JudgeDamageAsTheSingleStreamDecoder) {
  const Bytes data = concat({words(300000, 30), randomBytes(20000, 31), words(100000, 32)});
  const Bytes stream = deflateRaw(data, {});
  for (const size_t cut : {stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    const Bytes truncated(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_FALSE(layoutOf(truncated, data.size(), 8192));
  }
  // Sizes the stream does not decode to are the stream decoder's to report.
  EXPECT_FALSE(layoutOf(stream, data.size() - 1, 8192));
  EXPECT_FALSE(layoutOf(stream, data.size() + 1, 8192));
  // A block of the reserved type where a chunk's first block starts.
  Joined joined = joinedAtEdge(words(100000, 34), words(100000, 35), {});
  joined.stream[joined.edge] = 0x07;
  for (const size_t chunk : {size_t{4096}, joined.edge})
    EXPECT_FALSE(layoutOf(joined.stream, joined.data.size(), chunk));
  std::mt19937 rng(33);
  for (int i = 0; i < 100; ++i) {
    Bytes changed = stream;
    const size_t at = rng() % changed.size();
    changed[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    SCOPED_TRACE("bit flipped in byte " + std::to_string(at));
    const DecodeOutcome single = decodeSingle(changed);
    ASSERT_NE(single.status, DecodeStatus::More);
    const uint64_t size = single.status == DecodeStatus::End ? single.output.size() : data.size();
    const std::optional<DeflateLayout> layout = layoutOf(changed, size, 8192);
    if (!layout) continue;
    const RunsOutcome runs = decodeRuns(changed, *layout, size);
    if (single.status == DecodeStatus::End) {
      EXPECT_EQ(statusName(runs.status), "End");
      EXPECT_TRUE(runs.output == single.output) << "output differs";
    } else {
      EXPECT_EQ(statusName(runs.status), "Damaged");
    }
  }
}

// Fixed Huffman blocks are not searched for: after a few chunks scanned
// again one by one, the stream is left to the stream decoder.
TEST(DeflateRuns, LeaveAStreamTheyCannotSplitToTheStreamDecoder) {
  const Bytes data = words(300000, 60);
  const Bytes stream = deflateRaw(data, {.strategy = Z_FIXED});
  DeflateScanCounts counts;
  EXPECT_FALSE(layoutOf(stream, data.size(), 4096, &counts));
  EXPECT_EQ(counts.rescanned, 3u);
}

}  // namespace
}  // namespace codecs_test
