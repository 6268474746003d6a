#include "common/Result.h"

#include "UnZip32.h"

namespace unzip32 {

const char *resultMessage(int32_t result) {
  switch (result) {
    case UZ_OK:
      return "All entries were extracted and verified.";
    case UZ_SKIPPED:
      return "An existing file was kept and its entry skipped.";
    case UZ_UNSAFE_ENTRY:
      return "An entry was refused because its name or link target is unsafe.";
    case UZ_UNSUPPORTED_METHOD:
      return "An entry uses a compression method that is not supported.";
    case UZ_PASSWORD:
      return "An encrypted entry could not be extracted without the right password.";
    case UZ_BAD_DATA:
      return "An entry's data is damaged (CRC or size mismatch).";
    case UZ_WRITE_ERROR:
      return "A file or folder could not be written: something was in the way, the disk was full "
             "(which stops the extraction) or the device failed.";
    case UZ_BAD_DESTINATION:
      return "The destination folder is missing or not writable.";
    case UZ_NO_ARCHIVE:
      return "The archive is missing or cannot be read.";
    case UZ_BAD_ARCHIVE:
      return "The file is not a zip archive, or the archive is truncated or damaged.";
    case UZ_NO_MEMORY:
      return "There was not enough memory.";
    case UZ_CANCELLED:
      return "Extraction was cancelled.";
    case UZ_BAD_ARGUMENTS:
      return "The engine was called with invalid arguments or options.";
    case UZ_INTERNAL_ERROR:
      return "An unexpected fault inside the engine stopped the extraction.";
    case UZ_DAMAGED_ARCHIVE:
      return "The archive is damaged; the entries that could be recovered were extracted.";
    default:
      return "Unknown result code.";
  }
}

}  // namespace unzip32
