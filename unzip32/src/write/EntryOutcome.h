// What became of one entry: its result, the line the user is told, and
// why it failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/EntryInfo.h"
#include "common/EngineError.h"

namespace unzip32 {

struct EntryOutcome {
  EntryOutcome() = default;
  EntryOutcome(int32_t result_, std::string line_, bool problem_, std::string entry_ = {},
               std::string reason_ = {})
      : result(result_),
        line(std::move(line_)),
        problem(problem_),
        entry(std::move(entry_)),
        reason(std::move(reason_)) {}

  int32_t result = 0;
  std::string line;  // what to tell the user; empty for nothing
  bool problem = false;
  std::string entry;      // the entry's name; empty for a job dropped by a cancel
  std::string reason;     // why the entry failed; empty when it did not
  bool diskFull = false;  // it failed because the destination's disk is full
  // Set when a file of the entry's name appeared while the entry was written
  // and was kept, but the options ask about existing files: the path to ask
  // about, and the work that writes the entry again over that file.
  std::string appearedFile;
  std::function<EntryOutcome()> replaceAppeared;
  // The entry's bytes, when nothing counted them yet: the work above counts
  // them as it decodes, and they are counted as done when the file is kept.
  uint64_t uncountedBytes = 0;
};

// The outcome of an entry that failed for `reason`. A cancel prints no line:
// it is the call's result, and the entry only learns it was interrupted.
EntryOutcome entryFailed(int32_t result, const EntryInfo &entry, const std::string &reason);
// The outcome of an entry that `error` stopped, a full disk marked.
EntryOutcome entryFailed(const EngineError &error, const EntryInfo &entry);
EntryOutcome entryDone(const EntryInfo &entry, std::string line);

}  // namespace unzip32
