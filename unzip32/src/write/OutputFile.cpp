#include "write/OutputFile.h"

#include <cstdio>

#include "UnZip32.h"
#include "common/EngineError.h"
#include "write/FileMetadata.h"

namespace unzip32 {

namespace {

// Temporary names drawn before giving up: a clash is a one in 2^64 chance
// unless someone squats names on purpose.
constexpr int kNameAttempts = 8;
// Smaller files are not worth asking the file system for room up front.
constexpr uint64_t kReserveAbove = 1u << 20;
// A replaced file this large is freed beside the work (see commit); a
// smaller one costs less to free inside the rename than to hand over
// (40,000 files of 16 KiB replaced on ext4: 0.53 s, against 0.61 s with
// every old file handed over).
constexpr uint64_t kHoldOldFrom = 1u << 20;

}  // namespace

std::string temporaryName() {
  // Random, so another process cannot take the name before the engine does.
  const uint64_t value = platform::randomNumber();
  char name[32];
  std::snprintf(name, sizeof name, ".orbisk-%016llx.tmp", static_cast<unsigned long long>(value));
  return name;
}

OutputFile::OutputFile(Folder folder, std::string finalName, const OutputFileSettings &settings)
    : folder_(std::move(folder)),
      finalName_(std::move(finalName)),
      mode_(settings.mode),
      needsChmod_((settings.mode & settings.umask) != 0),
      replacing_(settings.replacing),
      mayReplace_(settings.replacing || settings.mayReplace) {
  const uint32_t mode = settings.mode;
  platform::Error error;
  if (settings.nameAtOnce && !replacing_) {
    // One folder update instead of two; a name that turns out taken makes
    // this an ordinary file that commit() puts in place.
    error = platform::createFileAt(folder_->fd(), finalName_, mode, fd_);
    if (!error) {
      namedAtOnce_ = true;
      return;
    }
    if (error.kind != platform::Error::Exists)
      writeFailed("cannot create '" + finalName_ + "'", error);
    if (settings.stopIfNameTaken) {
      nameTaken_ = true;
      return;
    }
  }
  // An unnamed file costs no folder update until it is linked in, and a
  // process that dies while writing it leaves nothing behind.
  error = platform::createUnnamedFile(folder_->fd(), mode, fd_);
  // Where unnamed files are not available, a temporary name; a name that is
  // taken already is drawn again.
  for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
    tempName_ = temporaryName();
    error = platform::createFileAt(folder_->fd(), tempName_, mode, fd_);
    if (error && error.kind != platform::Error::Exists) break;
  }
  if (fd_ < 0) writeFailed("cannot create a file for '" + finalName_ + "'", error);
}

OutputFile::~OutputFile() {
  if (!committed_ && namedAtOnce_) removeNamedAtOnce();
  platform::close(fd_);
  if (!committed_ && !tempName_.empty()) platform::removeFileAt(folder_->fd(), tempName_);
}

void OutputFile::removeNamedAtOnce() {
  // Only the file this made: a file another process put under the name
  // since then stays. Once the descriptor is closed (a close that failed)
  // the file can no longer be told apart, and the name goes.
  platform::NodeInfo there;
  if (platform::inspectAt(folder_->fd(), finalName_, there)) return;
  if (fd_ >= 0 ? there.id == platform::identify(fd_)
               : there.kind == platform::NodeKind::RegularFile)
    platform::removeFileAt(folder_->fd(), finalName_);
}

void OutputFile::closeChecked() {
  const platform::Descriptor fd = fd_;
  fd_ = platform::kNoDescriptor;
  if (platform::Error error = platform::closeChecked(fd))
    writeFailed("cannot write '" + finalName_ + "'", error);
}

void OutputFile::writeAt(uint64_t offset, const uint8_t *data, size_t length) {
  if (platform::Error error = platform::writeAllAt(fd_, offset, data, length))
    writeFailed("cannot write '" + finalName_ + "'", error);
}

void OutputFile::reserve(uint64_t size) {
  if (size > kReserveAbove) platform::reserveSpace(fd_, size);
}

void OutputFile::write(const uint8_t *data, size_t length) {
  if (platform::Error error = platform::writeAll(fd_, data, length))
    writeFailed("cannot write '" + finalName_ + "'", error);
}

void OutputFile::commit(const std::optional<FileTime> &modified, OldFiles *oldFiles) {
  setModeAndTime(fd_, needsChmod_ ? std::optional<uint32_t>(mode_) : std::nullopt, modified, "",
                 finalName_);
  if (namedAtOnce_) {
    closeChecked();
    committed_ = true;
    return;
  }
  const platform::Descriptor folder = folder_->fd();
  if (tempName_.empty()) {
    if (!replacing_) {
      platform::Error error = platform::nameUnnamedFile(fd_, folder, finalName_);
      if (!error) {
        closeChecked();
        committed_ = true;
        return;
      }
      if (error.kind != platform::Error::Exists)
        writeFailed("cannot put '" + finalName_ + "' in place", error);
      if (!mayReplace_) keptExisting();
    }
    // A replacement gets a temporary name only for the instant before it is
    // renamed onto the old file, so a killed process can hardly leave one.
    platform::Error error;
    bool named = false;
    for (int attempt = 0; !named && attempt < kNameAttempts; ++attempt) {
      tempName_ = temporaryName();
      error = platform::nameUnnamedFile(fd_, folder, tempName_);
      named = !error;
      if (error && error.kind != platform::Error::Exists) break;
    }
    if (!named) {
      tempName_.clear();
      writeFailed("cannot put '" + finalName_ + "' in place", error);
    }
  }
  closeChecked();
  if (!mayReplace_) {
    // A link fails when the name exists, so a file that appeared meanwhile
    // is never replaced; the temporary name goes either way.
    if (platform::Error error = platform::linkAt(folder, tempName_, finalName_)) {
      if (error.kind == platform::Error::Exists) keptExisting();
      writeFailed("cannot put '" + finalName_ + "' in place", error);
    }
    platform::removeFileAt(folder, tempName_);
    committed_ = true;
    return;
  }
  // Held across the rename, a large old file is freed where `oldFiles`
  // closes it, not inside the rename; a small one, or one that cannot be
  // held, is freed by the rename.
  platform::Descriptor old = platform::kNoDescriptor;
  platform::NodeInfo there;
  if (oldFiles && replacing_ && !platform::inspectAt(folder, finalName_, there) &&
      there.kind == platform::NodeKind::RegularFile && there.size >= kHoldOldFrom)
    platform::holdAt(folder, finalName_, old);
  if (platform::Error error = platform::renameAt(folder, tempName_, finalName_)) {
    platform::close(old);
    writeFailed("cannot put '" + finalName_ + "' in place", error);
  }
  committed_ = true;
  if (oldFiles) oldFiles->release(old);
}

void OutputFile::keptExisting() {
  throw EngineError(
      UZ_SKIPPED, "a file '" + finalName_ + "' appeared while the entry was written; it was kept");
}

void createLink(const Folder &folder, const std::string &finalName, const std::string &target) {
  std::string temp;
  platform::Error error;
  bool made = false;
  for (int attempt = 0; !made && attempt < kNameAttempts; ++attempt) {
    temp = temporaryName();
    error = platform::makeSymlinkAt(folder->fd(), temp, target);
    made = !error;
    if (error && error.kind != platform::Error::Exists) break;
  }
  if (!made) writeFailed("cannot create link '" + finalName + "'", error);
  if (platform::Error moved = platform::renameAt(folder->fd(), temp, finalName)) {
    platform::removeFileAt(folder->fd(), temp);
    writeFailed("cannot put link '" + finalName + "' in place", moved);
  }
}

}  // namespace unzip32
