#include "write/EntryWriter.h"

#include <cstring>
#include <vector>

#include "UnZip32.h"
#include "common/EngineError.h"
#include "decode/ByteSinks.h"
#include "decode/EntryData.h"
#include "plan/EntryName.h"
#include "write/FileSink.h"
#include "write/OutputFile.h"

namespace unzip32 {

namespace {

// The memory charged to an entry that streams.
constexpr size_t kStreamingCost = 1u << 20;
// A new file this small, decoded and checked in memory, is made under its
// final name at once: its one write is over before a killed process could
// leave much of a gap, and the file costs one folder update, not two.
constexpr size_t kNameAtOnceLimit = 64u << 10;
// A link's target is a short path; anything longer is not a link.
constexpr uint64_t kMaxLinkTarget = 4096;

constexpr const char *kNeedsPassword =
    "the entry is encrypted and needs a password; none was given";

}  // namespace

void EntryWriter::test(const EntryInfo &entry, const std::string &display) {
  if (entry.isDirectory()) return;
  if (entry.encrypted()) return writeEncrypted(entry, nullptr, display);
  call_.submitJob(
      [this, &entry, display]() -> EntryOutcome {
        NullSink sink;
        decodeEntry(*call_.file, call_.index.centralDirectoryStart, entry, sink, &call_.progress);
        return {UZ_OK, "    testing: " + display + "  OK", false};
      },
      kStreamingCost, entry);
}

void EntryWriter::makeFolder(const EntryInfo &entry, const EntryPath &path) {
  call_.destination->openFolder(path.components, path.components.size());
  call_.destination->keep(path.components);
  folders_.record(path.components, path.display, entry, folderMode(entry), fileTime(entry));
  call_.pipeline->submitOutcome(entryDone(entry, "   creating: " + path.display + "/"));
}

void EntryWriter::writeFile(const EntryInfo &entry, const Target &target) {
  const ArchiveFile &file = *call_.file;
  const uint64_t directoryStart = call_.index.centralDirectoryStart;
  bool whole = fitsInMemory(entry);
  // A large dictionary is charged in full, so fewer entries are in flight
  // beside it; one beyond the whole budget runs alone.
  size_t cost = (whole ? static_cast<size_t>(entry.compressedSize + entry.size) : kStreamingCost) +
                static_cast<size_t>(decoderMemory(file, directoryStart, entry));
  uint32_t mode = fileMode(entry);
  std::optional<FileTime> time = fileTime(entry);
  const void *lane = target.folder.get();
  if (whole) {
    // The entry is decoded and checked in memory before its file is made,
    // so a damaged entry costs no file at all.
    call_.submitJob(
        [this, &entry, target, mode, time]() -> EntryOutcome {
          std::vector<uint8_t> bytes;
          bytes.reserve(entry.size);
          VectorSink sink(bytes);
          decodeEntry(*call_.file, call_.index.centralDirectoryStart, entry, sink, &call_.progress);
          call_.progress.check();
          OutputFile out(target.folder, target.finalName, mode, call_.umask, target.replacing,
                         target.mayReplace, bytes.size() <= kNameAtOnceLimit);
          out.write(bytes.data(), bytes.size());
          // A cancel, or a full disk met by an entry before this one, since
          // the bytes were decoded: the file is not put in place.
          call_.progress.check();
          out.commit(time, call_.oldFiles.get());
          return {UZ_OK, "  extracted: " + target.display, false};
        },
        cost, entry, lane);
    return;
  }
  call_.submitJob(
      [this, &entry, target, mode, time]() -> EntryOutcome {
        OutputFile out(target.folder, target.finalName, mode, call_.umask, target.replacing,
                       target.mayReplace);
        FileSink sink(out);
        decodeEntry(*call_.file, call_.index.centralDirectoryStart, entry, sink, &call_.progress);
        call_.progress.check();
        out.commit(time, call_.oldFiles.get());
        return {UZ_OK, "  extracted: " + target.display, false};
      },
      cost, entry, lane);
}

void EntryWriter::writeLink(const EntryInfo &entry, const Target &target,
                            const std::vector<std::string> &linkFolder) {
  if (entry.encrypted())
    throw EngineError(UZ_UNSUPPORTED_METHOD, "encrypted links are not supported");
  if (entry.size > kMaxLinkTarget || entry.compressedSize > kMaxLinkTarget * 64)
    throw EngineError(UZ_UNSAFE_ENTRY, "the link target is too long");
  StringSink link;
  call_.entryCounted = true;
  decodeEntry(*call_.file, call_.index.centralDirectoryStart, entry, link, &call_.progress);
  std::string refusal =
      refuseLinkTarget(linkFolder, link.text, [this](const std::vector<std::string> &path) {
        return call_.destination->isFolder(path, path.size());
      });
  if (!refusal.empty()) throw EngineError(UZ_UNSAFE_ENTRY, refusal);
  createLink(target.folder, target.finalName, link.text);
  call_.pipeline->submitOutcome(
      entryDone(entry, "    linking: " + target.display + " -> " + link.text));
}

void EntryWriter::writeEncrypted(const EntryInfo &entry, const Target *target,
                                 const std::string &display) {
  // The password prompt is a callback, so this entry is decoded on the
  // calling thread, after every entry before it.
  call_.pipeline->finish();
  call_.progress.check();
  if (!call_.callbacks.password) throw EngineError(UZ_PASSWORD, kNeedsPassword);
  std::string prompt = "Enter password for " + display;
  for (int attempt = 0; attempt < UZ_PASSWORD_TRIES; ++attempt) {
    char password[256] = {};
    int32_t answer =
        call_.callbacks.password(password, sizeof password, prompt.c_str(), entry.name.c_str());
    password[sizeof password - 1] = '\0';
    if (answer != UZ_PASSWORD_ENTERED) throw EngineError(UZ_PASSWORD, kNeedsPassword);
    bool right = false;
    std::optional<OutputFile> out;
    if (target)
      out.emplace(target->folder, target->finalName, fileMode(entry), call_.umask,
                  target->replacing, target->mayReplace);
    call_.entryCounted = true;
    const uint64_t directoryStart = call_.index.centralDirectoryStart;
    if (out) {
      FileSink sink(*out);
      right =
          decodeEncryptedEntry(*call_.file, directoryStart, entry, password, sink, &call_.progress);
      if (right) out->commit(fileTime(entry), call_.oldFiles.get());
    } else {
      NullSink nothing;
      right = decodeEncryptedEntry(*call_.file, directoryStart, entry, password, nothing,
                                   &call_.progress);
    }
    std::memset(password, 0, sizeof password);
    if (right) {
      call_.report.report(entryDone(entry, (target ? "  extracted: " : "    testing: ") + display));
      return;
    }
    prompt = "Wrong password; enter password for " + display;
  }
  throw EngineError(UZ_PASSWORD, "wrong password");
}

uint32_t EntryWriter::fileMode(const EntryInfo &entry) const {
  uint32_t stored = entry.unixMode();
  if (call_.options.RestorePermissions && stored != 0) return (stored & 0777) | 0600;
  return 0666 & ~call_.umask;
}

std::optional<uint32_t> EntryWriter::folderMode(const EntryInfo &entry) const {
  // The owner keeps the right to enter and fill the folder.
  if (!call_.options.RestorePermissions || entry.unixMode() == 0) return std::nullopt;
  return (entry.unixMode() & 0777) | 0700;
}

std::optional<FileTime> EntryWriter::fileTime(const EntryInfo &entry) const {
  if (call_.options.KeepFileTimes) return std::nullopt;
  return entry.modified;
}

}  // namespace unzip32
