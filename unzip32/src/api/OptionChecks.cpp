#include "api/OptionChecks.h"

namespace unzip32 {

namespace {
constexpr int32_t kMaxThreads = 64;

bool isFlag(int32_t value) {
  return value == 0 || value == 1;
}
}  // namespace

std::string invalidOptions(const DCL &o) {
  if (!isFlag(o.ListOnly)) return "ListOnly must be 0 or 1";
  if (!isFlag(o.TestOnly)) return "TestOnly must be 0 or 1";
  if (o.ListOnly && o.TestOnly) return "ListOnly and TestOnly exclude each other";
  if (!isFlag(o.JunkFolders)) return "JunkFolders must be 0 or 1";
  if (o.OverwriteMode < UZ_OVERWRITE_ASK || o.OverwriteMode > UZ_OVERWRITE_NEVER)
    return "OverwriteMode must be 0, 1 or 2";
  if (!isFlag(o.OnlyNewer)) return "OnlyNewer must be 0 or 1";
  if (!isFlag(o.KeepFileTimes)) return "KeepFileTimes must be 0 or 1";
  if (o.Quiet < 0 || o.Quiet > 2) return "Quiet must be 0, 1 or 2";
  if (o.Threads < 0 || o.Threads > kMaxThreads) return "Threads must be 0 to 64";
  if (o.Reserved9 || o.Reserved10 || o.Reserved11 || o.Reserved12 || o.Reserved13 || o.Reserved14)
    return "reserved option fields must be 0";
  if (!isFlag(o.RestorePermissions)) return "RestorePermissions must be 0 or 1";
  return {};
}

}  // namespace unzip32
