// Where decoded bytes go: memory, a string, or nowhere (a file: write/FileSink.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace unzip32 {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Hints the final size; a sink may ignore it.
  virtual void reserve(uint64_t /*size*/) {}
  virtual void write(const uint8_t *data, size_t length) = 0;
  // Whether writeAt() may be called, from several threads at once, in place
  // of write(): for bytes produced out of order, each at its place.
  virtual bool writesAtOffsets() const { return false; }
  virtual void writeAt(uint64_t /*offset*/, const uint8_t * /*data*/, size_t /*length*/) {
    throw std::logic_error("this sink takes its bytes in order");
  }
};

// Discards what it is given: for testing an archive.
class NullSink final : public ByteSink {
 public:
  void write(const uint8_t *, size_t) override {}
  bool writesAtOffsets() const override { return true; }
  void writeAt(uint64_t, const uint8_t *, size_t) override {}
};

// Appends to a vector the caller owns.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  void write(const uint8_t *data, size_t length) override {
    bytes_.insert(bytes_.end(), data, data + length);
  }

 private:
  std::vector<uint8_t> &bytes_;
};

class StringSink final : public ByteSink {
 public:
  void write(const uint8_t *data, size_t length) override {
    text.append(reinterpret_cast<const char *>(data), length);
  }
  std::string text;
};

}  // namespace unzip32
