// The cheapest way to put a corpus's tree on disk: folders made once, each
// file written from memory with large writes, no stat calls, no sync.
#pragma once

#include <string>
#include <vector>

#include "Manifest.h"

namespace bench {

// What each file's bytes are in memory. A file longer than its held bytes is
// written by repeating them: the cost of a write does not depend on the bytes.
using HeldContents = std::vector<std::vector<unsigned char>>;

// dest must not exist; threads share the files round-robin after the folders
// are made. Throws std::system_error naming the path that failed.
void writeTree(const std::string &dest, const Manifest &manifest, const HeldContents &contents,
               unsigned threads);

// Writes the tree over the one writeTree left in dest: each file's old copy
// is unlinked and the new one written, as a tool that replaces files must.
void replaceTree(const std::string &dest, const Manifest &manifest, const HeldContents &contents,
                 unsigned threads);

// The same, each file replaced in one step as a tool that must not lose the
// old copy on a failure does: written unnamed, linked under a temporary name
// and renamed onto the old one.
void replaceTreeInOneStep(const std::string &dest, const Manifest &manifest,
                          const HeldContents &contents, unsigned threads);

// The same tree with every file empty: what creating the files alone costs.
void createEmptyTree(const std::string &dest, const Manifest &manifest);

}  // namespace bench
