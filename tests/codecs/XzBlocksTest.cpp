// An xz stream read by its index and decoded one block at a time gives the
// stream's bytes; streams laid out otherwise are left to the stream decoder.

#include <gtest/gtest.h>

#include <cstring>

#include "Compress.h"
#include "TestData.h"
#include "XzBlocks.h"

namespace codecs_test {
namespace {

using unzip32::codecs::DecodeStatus;
using unzip32::codecs::XzBlock;
using unzip32::codecs::XzBlockDecoder;
using unzip32::codecs::XzLayout;
using unzip32::codecs::XzReader;

// As multi-threaded encoders write it: blocks of `blockSize` with their sizes.
Bytes xzInBlocks(const Bytes &data, uint64_t blockSize) {
  const std::string stream = ziptest::xzInBlocks(std::string(data.begin(), data.end()), blockSize);
  return Bytes(stream.begin(), stream.end());
}

XzReader readerOf(const Bytes &stream) {
  return [&stream](uint64_t offset, uint8_t *data, size_t length) {
    ASSERT_LE(offset + length, stream.size()) << "read past the stream";
    std::memcpy(data, stream.data() + offset, length);
  };
}

// Decodes `block` into its place in `out`, stopping after `stopAfter` bytes.
DecodeStatus decodeInto(XzBlockDecoder &decoder, const XzLayout &layout, const XzBlock &block,
                        const XzReader &read, Bytes &out, size_t stopAfter = SIZE_MAX) {
  size_t at = 0;
  return decoder.decode(layout, block, read, [&](const uint8_t *data, size_t length) {
    std::memcpy(out.data() + block.outputOffset + at, data, length);
    at += length;
    return at < stopAfter;
  });
}

TEST(XzBlocks, DecodesEveryBlockToTheStreamsBytes) {
  const Bytes content = concat({words(700000, 1), randomBytes(300000, 2), words(12345, 3)});
  const Bytes stream = xzInBlocks(content, 256u << 10);
  const XzReader read = readerOf(stream);
  const auto layout = unzip32::codecs::readXzLayout(read, stream.size(), content.size());
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->blocks.size(), 4u);
  Bytes out(content.size());
  XzBlockDecoder decoder(64u << 20);
  // Last block first: each is decoded on its own, from its place.
  for (size_t i = layout->blocks.size(); i-- > 0;)
    EXPECT_EQ(decodeInto(decoder, *layout, layout->blocks[i], read, out), DecodeStatus::End);
  EXPECT_TRUE(out == content);
}

// A decoder stopped inside one block decodes the next from its own start.
TEST(XzBlocks, ADecoderStoppedInsideABlockDecodesTheNext) {
  const Bytes content = words(600000, 4);
  const Bytes stream = xzInBlocks(content, 256u << 10);
  const XzReader read = readerOf(stream);
  const auto layout = unzip32::codecs::readXzLayout(read, stream.size(), content.size());
  ASSERT_TRUE(layout.has_value());
  Bytes out(content.size());
  XzBlockDecoder decoder(64u << 20);
  EXPECT_EQ(decodeInto(decoder, *layout, layout->blocks[0], read, out, 1000), DecodeStatus::More);
  for (const XzBlock &block : layout->blocks)
    EXPECT_EQ(decodeInto(decoder, *layout, block, read, out), DecodeStatus::End);
  EXPECT_TRUE(out == content);
}

TEST(XzBlocks, ABlockChangedInsideFailsAlone) {
  const Bytes content = words(600000, 5);
  Bytes stream = xzInBlocks(content, 256u << 10);
  const XzReader read = readerOf(stream);
  const auto layout = unzip32::codecs::readXzLayout(read, stream.size(), content.size());
  ASSERT_TRUE(layout.has_value());
  const XzBlock &second = layout->blocks[1];
  stream[second.offset + second.totalSize / 2] ^= 0x20;
  Bytes out(content.size());
  XzBlockDecoder decoder(64u << 20);
  EXPECT_EQ(decodeInto(decoder, *layout, second, read, out), DecodeStatus::Damaged);
  EXPECT_EQ(decodeInto(decoder, *layout, layout->blocks[0], read, out), DecodeStatus::End);
}

struct LayoutRow {
  const char *name;
  Bytes (*stream)(const Bytes &content);
  int64_t sizeChange;  // of the output size asked for
};

void PrintTo(const LayoutRow &row, std::ostream *os) {
  *os << row.name;
}

class XzLayoutRefused : public testing::TestWithParam<LayoutRow> {};

// Left to the stream decoder: nothing to read by an index, or an index
// that disagrees with what the entry declares.
TEST_P(XzLayoutRefused, NoLayout) {
  const Bytes content = words(600000, 6);
  const Bytes stream = GetParam().stream(content);
  const auto layout =
      unzip32::codecs::readXzLayout(readerOf(stream), stream.size(),
                                    static_cast<uint64_t>(content.size() + GetParam().sizeChange));
  EXPECT_FALSE(layout.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, XzLayoutRefused,
    testing::Values(
        LayoutRow{"OtherSize", [](const Bytes &c) { return xzInBlocks(c, 256u << 10); }, 1},
        LayoutRow{"Padded",
                  [](const Bytes &c) {
                    return concat({xzInBlocks(c, 256u << 10), run(4, 0)});
                  },
                  0},
        LayoutRow{"TwoStreams",
                  [](const Bytes &c) {
                    const Bytes half(c.begin(), c.begin() + static_cast<ptrdiff_t>(c.size() / 2));
                    const Bytes rest(c.begin() + static_cast<ptrdiff_t>(c.size() / 2), c.end());
                    return concat({xzInBlocks(half, 128u << 10), xzInBlocks(rest, 128u << 10)});
                  },
                  0},
        LayoutRow{"CutShort",
                  [](const Bytes &c) {
                    Bytes s = xzInBlocks(c, 256u << 10);
                    s.resize(s.size() - 1);
                    return s;
                  },
                  0},
        LayoutRow{"NotXz", [](const Bytes &c) { return Bytes(c.begin(), c.begin() + 5000); }, 0}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace codecs_test
