// Little-endian reads of zip structures: le16 and le32 read from a pointer
// whose bytes the caller has checked are there; ByteReader checks each of
// its reads against the end of its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace unzip32 {

inline uint16_t le16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

class ByteReader {
 public:
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_ - pos_; }
  size_t position() const { return pos_; }
  // False once a read ran past the end; such reads return zeros.
  bool ok() const { return ok_; }

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  std::string bytes(size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = size_;
      return {};
    }
    std::string s(reinterpret_cast<const char *>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  void skip(size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = size_;
    } else {
      pos_ += n;
    }
  }

 private:
  uint64_t take(size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = size_;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += n;
    return v;
  }

  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace unzip32
