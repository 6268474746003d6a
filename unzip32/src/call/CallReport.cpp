/*
 * Each outcome is tallied before it is passed on, first as a line to the print callback, then as a
 * result to the extension.
 */
#include "call/CallReport.h"

#include "common/Result.h"

namespace unzip32 {

void CallReport::say(const std::string &line, bool problem) const {
  if (!callbacks_.print || line.empty()) return;
  // Quiet 1 drops ordinary lines and keeps problems; Quiet 2 drops both.
  if (options_.Quiet == 2 || (options_.Quiet == 1 && !problem)) return;
  std::string text = line + "\n";
  callbacks_.print(text.data(), static_cast<uint32_t>(text.size()));
}

void CallReport::report(const EntryOutcome &outcome) {
  // A cancel is the call's result, not an entry's.
  if (outcome.result != UZ_CANCELLED) worst_ = worseResult(worst_, outcome.result);
  // An outcome without an entry name can still worsen the result, but is neither counted as a
  // success nor passed to the extension.
  if (outcome.result == UZ_OK && !outcome.entry.empty()) ++succeeded_;
  say(outcome.line, outcome.problem);
  if (extension_.EntryResult && !outcome.entry.empty())
    extension_.EntryResult(extension_.Context, outcome.entry.c_str(), outcome.result,
                           outcome.reason.empty() ? nullptr : outcome.reason.c_str());
}

}  // namespace unzip32
