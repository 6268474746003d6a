// The fault every engine layer raises for a failure it cannot get past.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "UnZip32.h"
#include "platform/System.h"

namespace unzip32 {

class EngineError : public std::runtime_error {
 public:
  EngineError(int32_t result, const std::string &reason)
      : std::runtime_error(reason), result_(result) {}
  // A write refused because the destination's disk (or quota) is full: the
  // fault that ends the call.
  static EngineError diskFull(const std::string &reason) {
    EngineError error(UZ_WRITE_ERROR, reason);
    error.diskFull_ = true;
    return error;
  }
  int32_t result() const { return result_; }
  bool diskFull() const { return diskFull_; }

 private:
  int32_t result_;
  bool diskFull_ = false;
};

// Raises UZ_WRITE_ERROR for `what` ("cannot write 'a.txt'") that the system
// refused; when the disk is full the reason says so in the words of
// UZ_REASON_DISK_FULL and the fault ends the call.
[[noreturn]] inline void writeFailed(const std::string &what, const platform::Error &error) {
  if (error.kind == platform::Error::NoSpace)
    throw EngineError::diskFull(what + ": " + UZ_REASON_DISK_FULL);
  throw EngineError(UZ_WRITE_ERROR, what + ": " + error.text());
}

}  // namespace unzip32
