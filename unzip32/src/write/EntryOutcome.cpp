#include "write/EntryOutcome.h"

#include "UnZip32.h"

namespace unzip32 {

namespace {
constexpr const char *kInterrupted = "the extraction was cancelled while it was written";
}  // namespace

EntryOutcome entryFailed(int32_t result, const EntryInfo &entry, const std::string &reason) {
  if (result == UZ_CANCELLED) return {result, "", false, entry.name, kInterrupted};
  return {result, entry.name + ": " + reason, true, entry.name, reason};
}

EntryOutcome entryFailed(const EngineError &error, const EntryInfo &entry) {
  EntryOutcome outcome = entryFailed(error.result(), entry, error.what());
  outcome.diskFull = error.diskFull();
  return outcome;
}

EntryOutcome entryDone(const EntryInfo &entry, std::string line) {
  return {UZ_OK, std::move(line), false, entry.name};
}

}  // namespace unzip32
