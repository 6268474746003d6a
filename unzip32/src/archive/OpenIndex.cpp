#include "archive/OpenIndex.h"

#include "UnZip32.h"
#include "archive/NameEncoding.h"
#include "archive/RecoveryWalk.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

OpenedIndex withNamesDecoded(OpenedIndex opened) {
  decodeLegacyNames(opened.index.entries);
  return opened;
}

OpenedIndex readOrRecover(const ArchiveFile &file) {
  try {
    return {readArchiveIndex(file), std::nullopt};
  } catch (const EngineError &e) {
    if (e.result() != UZ_BAD_ARCHIVE || !startsWithLocalHeader(file)) throw;
    RecoveredIndex recovered = recoverArchiveIndex(file);
    // Nothing readable: the archive's own fault is the better answer.
    if (recovered.index.entries.empty()) throw;
    // Counted before the index moves away.
    Recovery recovery{recovered.index.entries.size(), recovered.brokenAt, recovered.cutShort,
                      e.what()};
    return {std::move(recovered.index), std::move(recovery)};
  }
}

}  // namespace

OpenedIndex openArchiveIndex(const ArchiveFile &file) {
  return withNamesDecoded(readOrRecover(file));
}

}  // namespace unzip32
