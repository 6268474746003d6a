#include "archive/OpenIndex.h"

#include "UnZip32.h"
#include "archive/NameEncoding.h"
#include "archive/RecoveryWalk.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// The index of the file, after opening the disks before it when it is the
// last disk of a spanned set.
ArchiveIndex readIndexOfSet(ArchiveFile &file) {
  try {
    return readArchiveIndex(file);
  } catch (const SpannedArchive &spanned) {
    file.openEarlierDisks(spanned.lastDisk());
    return readArchiveIndex(file);
  }
}

OpenedIndex readOrRecover(ArchiveFile &file) {
  try {
    return {readIndexOfSet(file), std::nullopt};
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

OpenedIndex openArchiveIndex(ArchiveFile &file) {
  OpenedIndex opened = readOrRecover(file);
  decodeLegacyNames(opened.index.entries);
  return opened;
}

}  // namespace unzip32
