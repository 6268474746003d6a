#include "write/EntryWriter.h"

#include <cstring>
#include <vector>

#include "common/EngineError.h"
#include "decode/ByteSinks.h"
#include "decode/EntryData.h"
#include "write/EntryName.h"
#include "write/FileSink.h"
#include "write/OutputFile.h"

namespace unzip32 {

namespace {

// A new file this small, decoded and checked in memory, is made under its
// final name at once: its one write is over before a killed process could
// leave much of a gap, and the file costs one folder update, not two.
constexpr size_t kNameAtOnceLimit = 64u << 10;
// A link's target is a short path; anything longer is not a link.
constexpr uint64_t kMaxLinkTarget = 4096;

constexpr const char *kNeedsPassword =
    "the entry is encrypted and needs a password; none was given";

// The memory charged to decoding an entry: an entry that fits is held whole,
// its compressed and decoded bytes at once; a large dictionary is charged in
// full, so fewer entries are in flight beside it, and one beyond the whole
// budget runs alone.
size_t decodingCost(const EntrySource &source, const EntryInfo &entry) {
  const size_t held = fitsInMemory(entry) ? static_cast<size_t>(entry.compressedSize + entry.size)
                                          : streamingBuffers();
  return held + static_cast<size_t>(source.memoryToDecode(entry));
}

}  // namespace

EntryJob EntryWriter::test(const EntryInfo &entry, const std::string &display) const {
  const EntrySource &source = use_.source;
  // Testing costs what writing costs: a tiny entry little, so that many are
  // in flight at once.
  return {[&source, &entry, display]() -> EntryOutcome {
            NullSink sink;
            source.decode(entry, sink);
            return {UZ_OK, "    testing: " + display + "  OK", false};
          },
          decodingCost(source, entry)};
}

EntryOutcome EntryWriter::makeFolder(const EntryInfo &entry,
                                     const std::vector<std::string> &components,
                                     const std::string &display) {
  use_.destination->openFolder(components, components.size());
  use_.destination->keep(components);
  use_.folders.record(components, display, entry, folderMode(entry), fileTime(entry));
  return entryDone(entry, "   creating: " + display + "/");
}

EntryJob EntryWriter::writeFile(const EntryInfo &entry, const Target &target) const {
  const bool whole = fitsInMemory(entry);
  return {[this, &entry, target = target, whole]() mutable {
            // A file made under its name at once learns from its making
            // whether the name is free; any other looks before it decodes.
            if (!(whole && entry.size <= kNameAtOnceLimit))
              if (std::optional<EntryOutcome> instead = lookAtName(entry, target, whole, false))
                return *instead;
            return decodeIntoFile(use_.source, entry, target, whole);
          },
          decodingCost(use_.source, entry), target.folder.get()};
}

std::optional<EntryOutcome> EntryWriter::lookAtName(const EntryInfo &entry, Target &target,
                                                    bool whole, bool decoded) const {
  if (!target.lookFirst) return std::nullopt;
  const ReplaceRules rules = *target.lookFirst;
  target.lookFirst.reset();
  // A question is the calling thread's: the answer here is to keep the file,
  // and the outcome carries the work that replaces it should the user say so.
  bool asked = false;
  const ReplaceQuestion askLater = [&asked](const std::string &) {
    asked = true;
    return false;
  };
  std::optional<EntryOutcome> instead =
      judgeExisting(entry, target.display, inspect(target.folder, target.finalName), rules,
                    rules.askLater ? askLater : ReplaceQuestion(), target.replacing);
  if (!instead) return std::nullopt;
  if (asked) {
    instead->appearedFile = target.display;
    instead->replaceAppeared = replacement(entry, target, whole, decoded);
    if (!decoded) instead->uncountedBytes = entry.size;
  } else if (!decoded) {
    // Its bytes are never decoded, so they are counted here.
    use_.progress.skip(entry.size);
  }
  return instead;
}

EntryOutcome EntryWriter::decodeIntoFile(const EntrySource &source, const EntryInfo &entry,
                                         const Target &target, bool whole) const {
  OutputFileSettings settings{.mode = fileMode(entry),
                              .umask = use_.umask,
                              .replacing = target.replacing,
                              .mayReplace = target.mayReplace};
  std::optional<OutputFile> out;
  if (whole) {
    // The entry is decoded and checked in memory before its file is made,
    // so a damaged entry costs no file at all.
    std::vector<uint8_t> bytes;
    bytes.reserve(entry.size);
    VectorSink sink(bytes);
    source.decode(entry, sink);
    use_.progress.check();
    // A name nobody looked at yet is looked at by making the file under it
    // (the job leaves only files this small to that).
    settings.nameAtOnce = bytes.size() <= kNameAtOnceLimit || target.lookFirst.has_value();
    settings.stopIfNameTaken = target.lookFirst.has_value();
    out.emplace(target.folder, target.finalName, settings);
    if (out->nameTaken()) {
      // Something has the name: what the rules make of it decides.
      out.reset();
      Target looked = target;
      if (std::optional<EntryOutcome> instead = lookAtName(entry, looked, whole, true))
        return *instead;
      settings.replacing = looked.replacing;
      settings.stopIfNameTaken = false;
      out.emplace(looked.folder, looked.finalName, settings);
    }
    out->write(bytes.data(), bytes.size());
    // A cancel, or a full disk met by an entry before this one, since the
    // bytes were decoded: the file is not put in place.
    use_.progress.check();
  } else {
    out.emplace(target.folder, target.finalName, settings);
    FileSink sink(*out);
    source.decode(entry, sink);
    use_.progress.check();
  }
  try {
    out->commit(fileTime(entry), use_.oldFiles);
  } catch (const EngineError &e) {
    // Only commit() says UZ_SKIPPED: a file of the name appeared meanwhile.
    if (e.result() != UZ_SKIPPED || !target.askIfAppears) throw;
    EntryOutcome kept = entryFailed(e, entry);
    kept.appearedFile = target.display;
    kept.replaceAppeared = replacement(entry, target, whole, true);
    return kept;
  }
  return {UZ_OK, "  extracted: " + target.display, false};
}

std::function<EntryOutcome()> EntryWriter::replacement(const EntryInfo &entry, const Target &target,
                                                       bool whole, bool counted) const {
  return [this, &entry, target, whole, counted]() -> EntryOutcome {
    Target again = target;
    again.replacing = true;
    again.askIfAppears = false;
    again.lookFirst.reset();  // the user has seen what is there
    try {
      return decodeIntoFile(counted ? use_.source.uncounted() : use_.source, entry, again, whole);
    } catch (const EngineError &failure) {
      return entryFailed(failure, entry);
    }
  };
}

WrittenHere EntryWriter::writeLink(const EntryInfo &entry, const Target &target,
                                   const std::vector<std::string> &linkFolder) const {
  if (entry.encrypted())
    throw EngineError(UZ_UNSUPPORTED_METHOD, "encrypted links are not supported");
  if (entry.size > kMaxLinkTarget || entry.compressedSize > kMaxLinkTarget * 64)
    throw EngineError(UZ_UNSAFE_ENTRY, "the link target is too long");
  try {
    StringSink link;
    use_.source.decode(entry, link);
    Destination &destination = *use_.destination;
    std::string refusal = refuseLinkTarget(linkFolder, link.text,
                                           [&destination](const std::vector<std::string> &path) {
                                             return destination.isFolder(path, path.size());
                                           });
    if (!refusal.empty()) throw EngineError(UZ_UNSAFE_ENTRY, refusal);
    createLink(target.folder, target.finalName, link.text);
    return {entryDone(entry, "    linking: " + target.display + " -> " + link.text), true};
  } catch (const EngineError &e) {
    return {entryFailed(e, entry), true};
  }
}

WrittenHere EntryWriter::writeEncrypted(const EntryInfo &entry, const Target *target,
                                        const std::string &display) const {
  use_.progress.check();
  if (!use_.password) throw EngineError(UZ_PASSWORD, kNeedsPassword);
  bool decoding = false;
  try {
    EntryOutcome outcome = decodeWithPassword(entry, target, display, decoding);
    return {std::move(outcome), true};
  } catch (const EngineError &e) {
    return {entryFailed(e, entry), decoding};
  }
}

EntryOutcome EntryWriter::decodeWithPassword(const EntryInfo &entry, const Target *target,
                                             const std::string &display, bool &decoding) const {
  std::string prompt = "Enter password for " + display;
  for (int attempt = 0; attempt < UZ_PASSWORD_TRIES; ++attempt) {
    char password[256] = {};
    int32_t answer = use_.password(password, sizeof password, prompt.c_str(), entry.name.c_str());
    password[sizeof password - 1] = '\0';
    if (answer != UZ_PASSWORD_ENTERED) throw EngineError(UZ_PASSWORD, kNeedsPassword);
    bool right = false;
    decoding = true;
    if (target) {
      OutputFile out(target->folder, target->finalName,
                     {.mode = fileMode(entry),
                      .umask = use_.umask,
                      .replacing = target->replacing,
                      .mayReplace = target->mayReplace});
      FileSink sink(out);
      right = use_.source.decodeEncrypted(entry, password, sink);
      if (right) out.commit(fileTime(entry), use_.oldFiles);
    } else {
      NullSink nothing;
      right = use_.source.decodeEncrypted(entry, password, nothing);
    }
    std::memset(password, 0, sizeof password);
    if (right)
      return entryDone(entry,
                       target ? "  extracted: " + display : "    testing: " + display + "  OK");
    prompt = "Wrong password; enter password for " + display;
  }
  throw EngineError(UZ_PASSWORD, "wrong password");
}

uint32_t EntryWriter::fileMode(const EntryInfo &entry) const {
  uint32_t stored = entry.unixMode();
  if (use_.restorePermissions && stored != 0) return (stored & 0777) | 0600;
  return 0666 & ~use_.umask;
}

std::optional<uint32_t> EntryWriter::folderMode(const EntryInfo &entry) const {
  // The owner keeps the right to enter and fill the folder.
  if (!use_.restorePermissions || entry.unixMode() == 0) return std::nullopt;
  return (entry.unixMode() & 0777) | 0700;
}

std::optional<FileTime> EntryWriter::fileTime(const EntryInfo &entry) const {
  if (use_.keepFileTimes) return std::nullopt;
  return entry.modified;
}

}  // namespace unzip32
