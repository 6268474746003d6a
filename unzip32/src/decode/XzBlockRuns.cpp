#include "decode/XzBlockRuns.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "UnZip32.h"
#include "codecs/LibraryDecoders.h"
#include "codecs/XzBlocks.h"
#include "decode/Methods.h"
#include "decode/ParallelRuns.h"

namespace unzip32 {

namespace {

// Smaller entries hold few blocks; the stream decoder takes them.
constexpr uint64_t kBlockRunsFrom = 8u << 20;
// Each thread holds a block's dictionary (8 MiB at the default preset) and
// two small buffers: six keep the whole near 60 MB, where eight would be a
// quarter faster and hold nearly 80.
constexpr unsigned kMostThreads = 6;

}  // namespace

bool triesXzBlockRuns(const EntryInfo &entry, const ByteSink &target, unsigned threads) {
  return entry.method == kXzMethod && threads > 1 && entry.compressedSize >= kBlockRunsFrom &&
         target.writesAtOffsets();
}

bool decodeXzBlockRuns(const ArchiveFile &file, uint64_t dataOffset, const EntryInfo &entry,
                       CheckedSink &sink, unsigned threads) {
  const codecs::XzReader read = [&file, dataOffset](uint64_t offset, uint8_t *data, size_t length) {
    file.readAt(dataOffset + offset, data, length);
  };
  std::vector<uint8_t> head(
      static_cast<size_t>(std::min<uint64_t>(entry.compressedSize, codecs::kStreamHeadBytes)));
  read(0, head.data(), head.size());
  const uint64_t need = codecs::xzMemoryNeed(head.data(), head.size());
  // A dictionary this large is for the stream decoder to judge.
  if (need > UZ_MAX_DICTIONARY) return false;
  const std::optional<codecs::XzLayout> layout =
      codecs::readXzLayout(read, entry.compressedSize, entry.size);
  if (!layout || layout->blocks.size() < 2) return false;

  const unsigned workers =
      std::min<unsigned>({threads, kMostThreads, static_cast<unsigned>(layout->blocks.size())});
  std::vector<std::unique_ptr<codecs::XzBlockDecoder>> decoders(workers);
  ByteSink &target = sink.target();
  writeRunsInParallel(
      layout->blocks.size(), workers, sink, [&](size_t run, unsigned worker, RunCounter &counter) {
        std::unique_ptr<codecs::XzBlockDecoder> &decoder = decoders[worker];
        if (!decoder)
          decoder =
              std::make_unique<codecs::XzBlockDecoder>(std::max(need, codecs::kDecoderMemoryLimit));
        const codecs::XzBlock &block = layout->blocks[run];
        RunOutput output(target, block.outputOffset, counter);
        return output.decoded(decoder->decode(
            *layout, block, read,
            [&](const uint8_t *data, size_t length) { return output.put(data, length); }));
      });
  return true;
}

}  // namespace unzip32
