/*
 * Turns a look at the entry's name into a verdict: an outcome ends the entry here, while nothing
 * lets it be written, over the old file if `replacing` was set.
 */
#include "write/ExistingFile.h"

#include "UnZip32.h"

namespace unzip32 {

std::optional<EntryOutcome> judgeExisting(const EntryInfo &entry, const std::string &display,
                                          const platform::NodeInfo &existing,
                                          const ReplaceRules &rules, const ReplaceQuestion &ask,
                                          bool &replacing) {
  switch (existing.kind) {
    case platform::NodeKind::Missing:
      return std::nullopt;
    case platform::NodeKind::Link:
      return entryFailed(UZ_UNSAFE_ENTRY, entry,
                         "'" + display + "' is a link; it is not written through or replaced");
    case platform::NodeKind::Directory:
      return entryFailed(
          UZ_WRITE_ERROR, entry,
          "a folder of the same name is in the way: '" + display + "' was not written");
    case platform::NodeKind::Other:
      return entryFailed(
          UZ_WRITE_ERROR, entry,
          "a special file of the same name is in the way: '" + display + "' was not written");
    case platform::NodeKind::RegularFile:
      break;
  }
  // Comes before the overwrite mode, so a file that stays is not asked about; equal seconds count
  // as staying: 100 against 100 skips, 99 against 100 goes on.
  if (rules.onlyNewer && existing.modifiedSeconds >= entry.modified.seconds)
    return entryDone(entry, "   skipping: " + display + " (the existing file is not older)");
  // Stays true under UZ_OVERWRITE_ASK when `ask` is empty, which replaces without a question.
  bool replace = true;
  if (rules.overwriteMode == UZ_OVERWRITE_NEVER) {
    replace = false;
  } else if (rules.overwriteMode == UZ_OVERWRITE_ASK && ask) {
    replace = ask(display);
  }
  if (replace) {
    // Never cleared here, so other paths leave the caller's value.
    replacing = true;
    return std::nullopt;
  }
  // EntryWriter::lookAtName answers false to get here, then attaches the replacing work to this
  // outcome.
  return EntryOutcome{UZ_SKIPPED, "   skipping: " + display + " (the existing file was kept)", true,
                      entry.name, "the existing file was kept"};
}

}  // namespace unzip32
