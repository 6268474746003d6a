#include "UnZip32.h"
_Static_assert(sizeof(int32_t) == 4, "32-bit option fields");

static int32_t onProgress(void *context, uint64_t done, uint64_t total, const char *entryName) {
  (void)context, (void)done, (void)total, (void)entryName;
  return 0;
}

int header_check_c(void) {
  UZ_EXTENSION extension = UZ_EXTENSION_INIT;
  extension.Progress = onProgress;
  return (int)sizeof(DCL) + (int)extension.StructSize + UZ_ENTRY_FAILED(UZ_SKIPPED) +
         UZ_ARCHIVE_FAILED(UZ_NO_ARCHIVE) + (Wiz_Version() >= UZ_VERSION);
}
