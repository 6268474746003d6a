// Feeds arbitrary bytes to the engine as an archive: first in test-only mode,
// which must write nothing, then extracting into a fresh folder, after which
// nothing may lie outside that folder and no temporary file may be left.
// Built with ORBISK_FUZZ_RECOVERY, it makes every input an archive whose
// central directory is gone: a local header signature in front, everything
// from the first directory signature on cut off, so the engine recovers.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "UnZip32.h"

namespace fs = std::filesystem;

namespace {

int32_t onPrint(char *, uint32_t length) {
  return static_cast<int32_t>(length);
}
int32_t onReplace(const char *) {
  return UZ_REPLACE_YES;
}
// Always the same password, so encrypted entries are decrypted (and fail) too.
int32_t onPassword(char *buffer, int32_t bufferSize, const char *, const char *) {
  if (bufferSize < 5) return UZ_PASSWORD_NONE;
  std::memcpy(buffer, "fuzz", 5);
  return UZ_PASSWORD_ENTERED;
}
void onMessage(uint64_t, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, char,
               const char *, const char *, uint32_t, char) {}
int32_t onService(const char *, uint64_t) {
  return 0;
}

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "engine fuzzer: %s\n", what.c_str());
  std::abort();
}

// root/archive.zip and root/a/b/c/dest: a name climbing up to three levels
// still lands inside root, where it is seen.
struct Workspace {
  fs::path root, archive, destination;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "orbisk-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("mkdtemp failed");
    root = pattern;
    archive = root / "archive.zip";
    destination = root / "a" / "b" / "c" / "dest";
  }
  ~Workspace() { clear(root); }

  // Removes a tree even where the engine left folders without write permission.
  static void clear(const fs::path &top) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      if (it->is_directory(error) && !it->is_symlink(error))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(top, error);
  }
};

Workspace &workspace() {
  static Workspace instance;
  return instance;
}

int32_t runEngine(const Workspace &w, bool testOnly) {
  std::string archive = w.archive.string(), destination = w.destination.string();
  DCL options{};
  options.TestOnly = testOnly ? 1 : 0;
  options.Threads = testOnly ? 1 : 0;
  options.RestorePermissions = 1;
  options.ArchivePath = archive.data();
  options.ExtractDir = destination.data();
  USERFUNCTIONS callbacks{};
  callbacks.print = onPrint;
  callbacks.replace = onReplace;
  callbacks.password = onPassword;
  callbacks.message = onMessage;
  callbacks.service = onService;
  const int32_t result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
  // An internal error is a fault the fuzzer is here to find.
  if (result < UZ_OK || (result > UZ_BAD_ARGUMENTS && result != UZ_DAMAGED_ARCHIVE))
    fail("result out of range: " + std::to_string(result));
  return result;
}

// Only the expected chain of folders, the archive and the destination.
void checkNothingOutside(const Workspace &w) {
  fs::path expectedChild[] = {w.root / "a", w.root / "a" / "b", w.root / "a" / "b" / "c",
                              w.destination};
  fs::path folder = w.root;
  for (const fs::path &child : expectedChild) {
    for (const auto &entry : fs::directory_iterator(folder)) {
      if (entry.path() == child || entry.path() == w.archive) continue;
      fail("written outside the destination: " + entry.path().string());
    }
    folder = child;
  }
}

void checkNoTemporaries(const fs::path &top) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(top, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The engine's temporary names: ".orbisk-" and 16 hex digits, ".tmp".
    // An entry may well be called ".orbisk-notes.txt".
    static const std::regex temporary(R"(\.orbisk-[0-9a-f]{16}\.tmp)");
    const std::string name = it->path().filename().string();
    if (std::regex_match(name, temporary)) fail("temporary file left: " + it->path().string());
  }
}

std::string archiveBytes(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
#ifdef ORBISK_FUZZ_RECOVERY
  if (bytes.compare(0, 4, "PK\x03\x04") != 0) bytes.insert(0, "PK\x03\x04", 4);
  const size_t directory = std::min(bytes.find("PK\x01\x02"), bytes.find("PK\x05\x06"));
  if (directory != std::string::npos) bytes.resize(directory);
#endif
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Workspace &w = workspace();
  {
    const std::string bytes = archiveBytes(data, size);
    std::ofstream out(w.archive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::create_directories(w.destination);

  runEngine(w, true);
  if (!fs::is_empty(w.destination)) fail("test-only mode wrote into the destination");
  checkNothingOutside(w);

  runEngine(w, false);
  checkNothingOutside(w);
  checkNoTemporaries(w.destination);
  Workspace::clear(w.root / "a");
  return 0;
}
