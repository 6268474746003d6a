// A fresh temporary folder per test, with the destination nested inside it so
// that anything written outside the destination is still inside the sandbox
// and can be seen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "FileTree.h"

namespace ziptest {

class Sandbox {
 public:
  // <tmp>/orbisk-test-XXXXXX with outside/canary.txt and the destination at
  // level1/level2/level3/dest, so up to four ".." levels stay in the sandbox.
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  const std::filesystem::path &root() const { return root_; }
  const std::filesystem::path &destination() const { return destination_; }
  std::filesystem::path outside() const { return root_ / "outside"; }

  // Writes bytes to a file under the root (outside the destination).
  std::filesystem::path write(const std::string &name, const std::string &bytes) const;
  std::filesystem::path writeArchive(const std::string &bytes) const {
    return write("archive.zip", bytes);
  }

  FileTree outsideTree() const { return readTree(root_, destination_); }
  FileTree destinationTree() const { return readTree(destination_); }
  // Files anywhere in the sandbox named like the engine's temporaries (".orbisk-*").
  std::vector<std::string> temporaries() const;
  // Empties the destination (for tests that run many archives in one sandbox).
  void clearDestination() const;

  // A request that extracts the sandbox's archive.zip into the destination.
  RunRequest request() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path destination_;
};

// Writes `bytes` to `path`, making the folders above it.
void writeFile(const std::filesystem::path &path, const std::string &bytes);
// Writes `hole` zero bytes as a hole (a sparse file, no disk space), then `bytes`.
void writeAfterHole(const std::filesystem::path &path, uint64_t hole, const std::string &bytes);

// A run and what it did around the destination.
struct CheckedRun {
  RunOutcome outcome;
  std::vector<std::string> outsideChanges;  // anything added, removed or changed outside
  std::vector<std::string> temporaries;     // temporary files left behind
  FileTree extracted;                       // the destination afterwards
};

// Writes the archive, runs the engine as the request says and records what changed.
CheckedRun extractChecked(const Sandbox &sandbox, const std::string &archiveBytes,
                          RunRequest request);
CheckedRun extractChecked(const Sandbox &sandbox, const std::string &archiveBytes);
// The same for a request whose archive is already in place.
CheckedRun runChecked(const Sandbox &sandbox, const RunRequest &request);

}  // namespace ziptest
