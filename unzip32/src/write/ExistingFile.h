// What becomes of an entry whose name is taken in its folder: a file there
// is replaced, kept or asked about as the options say; a link, a folder or
// a special file in the way is never replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archive/EntryInfo.h"
#include "platform/System.h"
#include "write/EntryOutcome.h"

namespace unzip32 {

// Asked whether an existing file is replaced; gets the path below the
// destination, answers true to replace it.
using ReplaceQuestion = std::function<bool(const std::string &display)>;

struct ReplaceRules {
  int32_t overwriteMode = 0;  // UZ_OVERWRITE_*
  bool onlyNewer = false;     // an existing file at least as new as the entry stays
  // The question about a file is asked on the calling thread once the
  // outcome is reported (EntryOutcome::replaceAppeared); the look is elsewhere.
  bool askLater = false;
};

// The outcome that takes the entry's place because of what is at its path
// (`display`), or nothing when the entry is written; `replacing` is set when
// that replaces a file. `ask` is asked when the rules say so and it is set.
std::optional<EntryOutcome> judgeExisting(const EntryInfo &entry, const std::string &display,
                                          const platform::NodeInfo &existing,
                                          const ReplaceRules &rules, const ReplaceQuestion &ask,
                                          bool &replacing);

}  // namespace unzip32
