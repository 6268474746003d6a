// Decoded bytes written into an output file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/ByteSinks.h"
#include "write/OutputFile.h"

namespace unzip32 {

class FileSink final : public ByteSink {
 public:
  explicit FileSink(OutputFile &file) : file_(file) {}
  void reserve(uint64_t size) override;
  void write(const uint8_t *data, size_t length) override;
  bool writesAtOffsets() const override { return true; }
  void writeAt(uint64_t offset, const uint8_t *data, size_t length) override;

 private:
  OutputFile &file_;
};

}  // namespace unzip32
