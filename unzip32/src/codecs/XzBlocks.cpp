#include "XzBlocks.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace unzip32::codecs {

namespace {

// Streams of more blocks are left to the stream decoder, so that an index
// cannot make the layout, or liblzma's copy of it, take much memory.
constexpr uint64_t kMostIndexBytes = 1u << 20;
constexpr uint64_t kIndexMemoryLimit = 8u << 20;
constexpr uint64_t kMostBlocks = 1u << 16;
// Each block is read and written in pieces of this size.
constexpr size_t kPiece = 256u << 10;

// Frees an index however its reading ends.
struct IndexHolder {
  lzma_index *index = nullptr;
  ~IndexHolder() {
    if (index) lzma_index_end(index, nullptr);
  }
};

void freeFilterOptions(lzma_filter *filters) {
  for (size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) {
    free(filters[i].options);
    filters[i].options = nullptr;
  }
}

}  // namespace

std::optional<XzLayout> readXzLayout(const XzReader &read, uint64_t streamSize,
                                     uint64_t outputSize) {
  if (streamSize < 2 * LZMA_STREAM_HEADER_SIZE) return std::nullopt;
  uint8_t header[LZMA_STREAM_HEADER_SIZE], footer[LZMA_STREAM_HEADER_SIZE];
  read(0, header, sizeof header);
  read(streamSize - sizeof footer, footer, sizeof footer);
  lzma_stream_flags headerFlags, footerFlags;
  if (lzma_stream_header_decode(&headerFlags, header) != LZMA_OK ||
      lzma_stream_footer_decode(&footerFlags, footer) != LZMA_OK ||
      lzma_stream_flags_compare(&headerFlags, &footerFlags) != LZMA_OK)
    return std::nullopt;
  const uint64_t indexSize = footerFlags.backward_size;
  if (indexSize > kMostIndexBytes || indexSize > streamSize - 2 * LZMA_STREAM_HEADER_SIZE)
    return std::nullopt;
  std::vector<uint8_t> indexBytes(static_cast<size_t>(indexSize));
  read(streamSize - sizeof footer - indexSize, indexBytes.data(), indexBytes.size());
  IndexHolder holder;
  uint64_t memoryLimit = kIndexMemoryLimit;
  size_t position = 0;
  if (lzma_index_buffer_decode(&holder.index, &memoryLimit, nullptr, indexBytes.data(), &position,
                               indexBytes.size()) != LZMA_OK ||
      position != indexBytes.size())
    return std::nullopt;
  if (lzma_index_stream_size(holder.index) != streamSize ||
      lzma_index_uncompressed_size(holder.index) != outputSize ||
      lzma_index_block_count(holder.index) > kMostBlocks)
    return std::nullopt;
  XzLayout layout;
  layout.check = static_cast<uint32_t>(footerFlags.check);
  layout.blocks.reserve(static_cast<size_t>(lzma_index_block_count(holder.index)));
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, holder.index);
  while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
    XzBlock block;
    block.offset = iter.block.compressed_stream_offset;
    block.totalSize = iter.block.total_size;
    block.unpaddedSize = iter.block.unpadded_size;
    block.outputOffset = iter.block.uncompressed_stream_offset;
    block.outputSize = iter.block.uncompressed_size;
    layout.blocks.push_back(block);
  }
  return layout;
}

struct XzBlockDecoder::State {
  lzma_stream stream = LZMA_STREAM_INIT;
  uint64_t memoryLimit = 0;
  std::vector<uint8_t> input = std::vector<uint8_t>(kPiece);
  std::vector<uint8_t> output = std::vector<uint8_t>(kPiece);
};

XzBlockDecoder::XzBlockDecoder(uint64_t memoryLimit) : state_(std::make_unique<State>()) {
  state_->memoryLimit = memoryLimit;
}

XzBlockDecoder::~XzBlockDecoder() {
  lzma_end(&state_->stream);
}

DecodeStatus XzBlockDecoder::decode(const XzLayout &layout, const XzBlock &block,
                                    const XzReader &read, const Put &put) {
  State &s = *state_;
  uint8_t first = 0;
  if (block.totalSize == 0) return DecodeStatus::Damaged;
  read(block.offset, &first, 1);
  lzma_block header{};
  header.version = 1;
  header.check = static_cast<lzma_check>(layout.check);
  header.header_size = lzma_block_header_size_decode(first);
  if (first == 0 || header.header_size > block.totalSize) return DecodeStatus::Damaged;
  uint8_t headerBytes[LZMA_BLOCK_HEADER_SIZE_MAX];
  read(block.offset, headerBytes, header.header_size);
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  header.filters = filters;
  if (lzma_block_header_decode(&header, nullptr, headerBytes) != LZMA_OK)
    return DecodeStatus::Damaged;
  const uint64_t need = lzma_raw_decoder_memusage(filters);
  // The index's sizes must be the block's own; the decoder then holds it to them.
  const bool agrees = lzma_block_compressed_size(&header, block.unpaddedSize) == LZMA_OK &&
                      (header.uncompressed_size == LZMA_VLI_UNKNOWN ||
                       header.uncompressed_size == block.outputSize);
  header.uncompressed_size = block.outputSize;
  const lzma_ret init =
      need <= s.memoryLimit && agrees ? lzma_block_decoder(&s.stream, &header) : LZMA_DATA_ERROR;
  freeFilterOptions(filters);
  if (init == LZMA_MEM_ERROR) return DecodeStatus::NoMemory;
  if (init != LZMA_OK) return DecodeStatus::Damaged;

  uint64_t at = block.offset + header.header_size;
  const uint64_t end = block.offset + block.totalSize;
  uint64_t produced = 0;
  // Input left from a block that stopped short is not this block's.
  s.stream.next_in = nullptr;
  s.stream.avail_in = 0;
  for (;;) {
    if (s.stream.avail_in == 0 && at < end) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, s.input.size()));
      read(at, s.input.data(), n);
      at += n;
      s.stream.next_in = s.input.data();
      s.stream.avail_in = n;
    }
    s.stream.next_out = s.output.data();
    s.stream.avail_out = s.output.size();
    const lzma_ret rc = lzma_code(&s.stream, at < end ? LZMA_RUN : LZMA_FINISH);
    const size_t made = s.output.size() - s.stream.avail_out;
    produced += made;
    if (made > 0 && !put(s.output.data(), made)) return DecodeStatus::More;
    if (rc == LZMA_STREAM_END) {
      // The block must end where the index says it does, with all its output.
      const bool whole = at == end && s.stream.avail_in == 0 && produced == block.outputSize;
      return whole ? DecodeStatus::End : DecodeStatus::Damaged;
    }
    if (rc == LZMA_MEM_ERROR) return DecodeStatus::NoMemory;
    if (rc != LZMA_OK) return DecodeStatus::Damaged;
    if (made == 0 && s.stream.avail_in == 0 && at >= end) return DecodeStatus::Damaged;
  }
}

}  // namespace unzip32::codecs
