// GoogleTest checks shared by the engine tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "EngineRun.h"
#include "FileTree.h"
#include "Processes.h"
#include "Sandbox.h"

namespace ziptest {

// Result codes compared by name, so a failure reads "UZ_BAD_DATA (5)".
#define EXPECT_RESULT(actual, expected) \
  EXPECT_EQ(::ziptest::resultName(actual), ::ziptest::resultName(expected))
#define ASSERT_RESULT(actual, expected) \
  ASSERT_EQ(::ziptest::resultName(actual), ::ziptest::resultName(expected))

// Runs the engine in a child process under `limits` and gives its result;
// a child that dies of a signal fails the test, and gives -1, which no call
// returns.
inline int32_t runEngineInChild(const RunRequest &request, const ChildLimits &limits) {
  const ChildResult child = runInChild([&] { return runEngine(request).result; }, limits);
  EXPECT_EQ(child.signal, 0) << "the engine died of signal " << child.signal;
  return child.signal == 0 ? child.exitCode : -1;
}

// Nothing changed outside the destination, no temporary file is left and
// every callback arrived on the calling thread.
inline void expectHarmless(const CheckedRun &run) {
  EXPECT_THAT(run.outsideChanges, ::testing::IsEmpty())
      << "the engine touched the sandbox outside the destination";
  EXPECT_THAT(run.temporaries, ::testing::IsEmpty()) << "temporary files were left behind";
  EXPECT_THAT(run.outcome.foreignThreads(), ::testing::IsEmpty())
      << "callbacks arrived on another thread";
  EXPECT_GE(run.outcome.result, UZ_OK);
  EXPECT_LE(run.outcome.result, UZ_DAMAGED_ARCHIVE);
}

inline const Node *nodeAt(const FileTree &tree, const std::string &path) {
  const auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

// The content of a regular file in the tree, or nothing.
inline std::optional<std::string> fileAt(const FileTree &tree, const std::string &path) {
  const Node *node = nodeAt(tree, path);
  if (!node || node->type != NodeType::File) return std::nullopt;
  return node->content;
}

inline bool folderAt(const FileTree &tree, const std::string &path) {
  const Node *node = nodeAt(tree, path);
  return node && node->type == NodeType::Folder;
}

inline std::optional<std::string> linkAt(const FileTree &tree, const std::string &path) {
  const Node *node = nodeAt(tree, path);
  if (!node || node->type != NodeType::Link) return std::nullopt;
  return node->target;
}

// Failure messages name a table row by its label instead of its bytes.
#define PRINT_ROW_BY_LABEL(Row)                                      \
  [[maybe_unused]] void PrintTo(const Row &row, std::ostream *out) { \
    *out << row.label;                                               \
  }

// Test row names must be letters, digits and underscores.
inline std::string rowName(std::string text) {
  for (char &c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace ziptest
