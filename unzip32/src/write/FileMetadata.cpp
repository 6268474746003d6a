#include "write/FileMetadata.h"

#include "UnZip32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

[[noreturn]] void failed(const char *what, const char *kind, const std::string &name,
                         const platform::Error &error) {
  writeFailed(std::string("cannot set the ") + what + " of " + kind + "'" + name + "'", error);
}

}  // namespace

void setModeAndTime(platform::Descriptor fd, const std::optional<uint32_t> &mode,
                    const std::optional<FileTime> &modified, const char *kind,
                    const std::string &name) {
  if (mode) {
    if (platform::Error error = platform::setMode(fd, *mode)) failed("mode", kind, name, error);
  }
  if (modified) {
    if (platform::Error error = platform::setModified(fd, modified->seconds, modified->nanoseconds))
      failed("time", kind, name, error);
  }
}

}  // namespace unzip32
