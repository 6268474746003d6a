// Makes another extractor's output comparable with the engine's: names as the
// engine spells them, and every folder a file implies.
#pragma once

#include <filesystem>
#include <string>

#include "FileTree.h"

namespace ziptest {

// A name that is not valid UTF-8 read as code page 437. Backslashes stay as
// 7-Zip writes them, as characters: so does the engine, except in names from
// DOS and Windows file systems, which no archive of the corpus has with one.
std::string engineSpelling(const std::string &rawName);

// The tree with its paths respelled and a folder node for every parent of a path.
FileTree comparableTree(const FileTree &tree);

// Adds a folder node for every parent of every path.
FileTree withParentFolders(FileTree tree);

}  // namespace ziptest
