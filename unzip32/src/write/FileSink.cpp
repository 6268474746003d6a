#include "write/FileSink.h"

namespace unzip32 {

void FileSink::reserve(uint64_t size) {
  file_.reserve(size);
}

void FileSink::write(const uint8_t *data, size_t length) {
  file_.write(data, length);
}

void FileSink::writeAt(uint64_t offset, const uint8_t *data, size_t length) {
  file_.writeAt(offset, data, length);
}

}  // namespace unzip32
