#include "Compress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace ziptest {
namespace {

std::string deflateRaw(const std::string &data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::string bzip2(const std::string &data) {
  unsigned int length = static_cast<unsigned int>(data.size() + data.size() / 100 + 601);
  std::string out(length, '\0');
  const int status = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char *>(data.data()),
                                              static_cast<unsigned int>(data.size()), 9, 0, 0);
  if (status != BZ_OK) throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  out.resize(length);
  return out;
}

// Runs a liblzma encoder over all of `data`.
std::string drain(lzma_stream &stream, const std::string &data) {
  std::string out;
  stream.next_in = reinterpret_cast<const uint8_t *>(data.data());
  stream.avail_in = data.size();
  char chunk[65536];
  for (;;) {
    stream.next_out = reinterpret_cast<uint8_t *>(chunk);
    stream.avail_out = sizeof chunk;
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    if (status == LZMA_STREAM_END) break;
    if (status != LZMA_OK) {
      lzma_end(&stream);
      throw std::runtime_error("liblzma encoder failed");
    }
  }
  lzma_end(&stream);
  return out;
}

std::string zipLzma(const std::string &data, uint32_t dictionary) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("lzma preset");
  options.dict_size = dictionary ? dictionary : 1u << 20;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t properties[5];
  if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
    throw std::runtime_error("lzma properties");
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("lzma encoder");
  // The zip LZMA layout: encoder version 9.20, properties size 5, properties.
  std::string out{'\x09', '\x14', '\x05', '\x00'};
  out.append(reinterpret_cast<const char *>(properties), sizeof properties);
  return out + drain(stream, data);
}

std::string xz(const std::string &data, uint32_t dictionary) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("lzma preset");
  if (dictionary) options.dict_size = dictionary;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_encoder(&stream, filters, LZMA_CHECK_CRC64) != LZMA_OK)
    throw std::runtime_error("xz encoder");
  return drain(stream, data);
}

}  // namespace

std::string xzInBlocks(const std::string &data, uint64_t blockSize) {
  lzma_mt options{};
  options.threads = 2;
  options.block_size = blockSize;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC64;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_encoder_mt(&stream, &options) != LZMA_OK)
    throw std::runtime_error("xz encoder with blocks");
  return drain(stream, data);
}

namespace {

// Streamed without a pledged size, as a pipe is compressed, so the frame
// declares the whole window however small the data.
std::string zstd(const std::string &data, uint32_t window) {
  ZSTD_CCtx *context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  if (window) {
    int windowLog = 10;
    while ((1u << windowLog) < window) ++windowLog;
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
  }
  std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_inBuffer input{data.data(), data.size(), 0};
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  size_t status = ZSTD_compressStream2(context, &output, &input, ZSTD_e_continue);
  while (!ZSTD_isError(status) &&
         (status = ZSTD_compressStream2(context, &output, &input, ZSTD_e_end)) > 0) {
  }
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(status)) throw std::runtime_error("zstd compression failed");
  out.resize(output.pos);
  return out;
}

}  // namespace

std::string compress(uint16_t method, const std::string &data, uint32_t dictionary) {
  switch (method) {
    case kStored:
      return data;
    case kDeflated:
      return deflateRaw(data);
    case kBzip2:
      return bzip2(data);
    case kLzma:
      return zipLzma(data, dictionary);
    case kXz:
      return xz(data, dictionary);
    case kZstd:
      return zstd(data, dictionary);
    default:
      throw std::invalid_argument("no encoder for this method");
  }
}

uint16_t methodFlags(uint16_t method) {
  return method == kLzma ? uint16_t{1u << 1} : uint16_t{0};
}

const char *methodName(uint16_t method) {
  switch (method) {
    case kStored:
      return "Stored";
    case kShrunk:
      return "Shrunk";
    case kImploded:
      return "Imploded";
    case kDeflated:
      return "Deflated";
    case kDeflate64:
      return "Deflate64";
    case kBzip2:
      return "Bzip2";
    case kLzma:
      return "Lzma";
    case kZstd:
      return "Zstd";
    case kXz:
      return "Xz";
    case kPpmd:
      return "Ppmd";
    default:
      return "Other";
  }
}

uint32_t crc32Of(const std::string &data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const char *at = data.data();
  size_t left = data.size();
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(left > (1u << 30) ? (1u << 30) : left);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(at), chunk);
    at += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace ziptest
