// The callback protocol: replace queries, cancelling, passwords, service and sound calls.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "EncryptedZip.h"
#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace fs = std::filesystem;

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Values;

// ---- Replacing an existing file ----

struct ReplaceRow {
  const char *label;
  int32_t overwriteMode;
  bool replaceSlot;
  int32_t answer;
  bool expectReplaced;
  size_t expectedQueries;
};
PRINT_ROW_BY_LABEL(ReplaceRow)

class ReplaceExisting : public ::testing::TestWithParam<ReplaceRow> {};

TEST_P(ReplaceExisting, FollowsTheAnswer) {
  const ReplaceRow &row = GetParam();
  Sandbox sandbox;
  const fs::path existing = sandbox.destination() / "a.txt";
  { std::ofstream(existing) << "old content\n"; }
  fs::last_write_time(existing, fs::last_write_time(existing) - std::chrono::hours(48));
  const Node before = readTree(sandbox.destination()).at("a.txt");

  RunRequest request = sandbox.request();
  request.options.OverwriteMode = row.overwriteMode;
  request.slots.replace = row.replaceSlot;
  const int32_t answer = row.answer;
  request.answers.replace = [answer](const std::string &) { return answer; };
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("a.txt", "new content\n"), fileEntry("b.txt", "b\n")}), request);

  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "b.txt"), "b\n");
  const auto queries = run.outcome.callsOf(CallKind::Replace);
  ASSERT_EQ(queries.size(), row.expectedQueries);
  if (!queries.empty()) {
    EXPECT_THAT(queries[0].text, HasSubstr("a.txt"));
  }
  if (row.expectReplaced) {
    EXPECT_RESULT(run.outcome.result, UZ_OK);
    EXPECT_EQ(fileAt(run.extracted, "a.txt"), "new content\n");
  } else {
    EXPECT_RESULT(run.outcome.result, UZ_SKIPPED);
    const Node *after = nodeAt(run.extracted, "a.txt");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->content, "old content\n");
    EXPECT_EQ(after->modifiedNs, before.modifiedNs);
    EXPECT_EQ(after->inode, before.inode);
    EXPECT_THAT(run.outcome.linesMentioning("a.txt"), Not(IsEmpty())) << "the skip is not reported";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replace, ReplaceExisting,
    Values(ReplaceRow{"AskedAnsweredNoKeepsFile", UZ_OVERWRITE_ASK, true, UZ_REPLACE_NO, false, 1},
           ReplaceRow{"AskedAnsweredYesReplaces", UZ_OVERWRITE_ASK, true, UZ_REPLACE_YES, true, 1},
           ReplaceRow{"NoCallbackReplaces", UZ_OVERWRITE_ASK, false, 0, true, 0},
           ReplaceRow{"AlwaysReplacesWithoutAsking", UZ_OVERWRITE_ALWAYS, true, UZ_REPLACE_NO, true,
                      0},
           ReplaceRow{"NeverKeepsWithoutAsking", UZ_OVERWRITE_NEVER, true, UZ_REPLACE_YES, false,
                      0}),
    [](const auto &testRow) { return std::string(testRow.param.label); });

TEST(ReplaceQuery, IsNotAskedForNewFiles) {
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("a.txt", "a"), fileEntry("b/c.txt", "c")}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  EXPECT_THAT(run.outcome.callsOf(CallKind::Replace), IsEmpty());
}

TEST(ReplaceQuery, FolderWhereAFileMustGoIsKept) {
  Sandbox sandbox;
  fs::create_directories(sandbox.destination() / "a.txt");
  { std::ofstream(sandbox.destination() / "a.txt" / "keep.txt") << "keep\n"; }
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("a.txt", "file\n"), fileEntry("b.txt", "b\n")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);
  EXPECT_EQ(fileAt(run.extracted, "a.txt/keep.txt"), "keep\n");
  EXPECT_EQ(fileAt(run.extracted, "b.txt"), "b\n");
  EXPECT_THAT(run.outcome.linesMentioning("a.txt"), Not(IsEmpty()));
}

TEST(ReplaceQuery, FileWhereAFolderMustGoIsKept) {
  Sandbox sandbox;
  { std::ofstream(sandbox.destination() / "d") << "a file named d\n"; }
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("d/x.txt", "x\n"), fileEntry("b.txt", "b\n")}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_WRITE_ERROR);
  EXPECT_EQ(fileAt(run.extracted, "d"), "a file named d\n");
  EXPECT_EQ(fileAt(run.extracted, "b.txt"), "b\n");
}

// ---- Cancelling from the service callback ----

std::vector<EntrySpec> sixEntries() {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 6; ++i) {
    // Appended rather than concatenated: GCC 12 warns about a prepended
    // literal (-Wrestrict, a false positive) in release builds.
    std::string name = std::to_string(i);
    name.insert(0, 1, 'e');
    name += ".txt";
    entries.push_back(fileEntry(name, sampleText(40000 + 1000 * i, i), kDeflated));
  }
  return entries;
}

class CancelAtEntry : public ::testing::TestWithParam<std::tuple<size_t, int32_t, int32_t>> {};

TEST_P(CancelAtEntry, WritesNothingFromThatEntryOn) {
  const auto [k, answer, threads] = GetParam();
  const std::vector<EntrySpec> entries = sixEntries();
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.options.Threads = threads;
  const size_t cancelAt = k;
  const int32_t cancelAnswer = answer;
  request.answers.service = [cancelAt, cancelAnswer](const std::string &, uint64_t, size_t index) {
    return index == cancelAt ? cancelAnswer : 0;
  };
  const CheckedRun run = extractChecked(sandbox, buildZip(entries), request);

  EXPECT_RESULT(run.outcome.result, UZ_CANCELLED);
  expectHarmless(run);
  EXPECT_EQ(run.outcome.serviceNames().size(), k + 1) << "service calls went on after the cancel";
  for (size_t i = 0; i < entries.size(); ++i) {
    // On the calling thread every entry before the cancel is done; with
    // workers, entries still queued at the cancel are dropped, so an entry
    // before it is either whole or absent.
    if (i >= k) {
      EXPECT_EQ(nodeAt(run.extracted, entries[i].name), nullptr)
          << entries[i].name << " written after the cancel";
    } else if (threads == 1 || nodeAt(run.extracted, entries[i].name) != nullptr) {
      EXPECT_EQ(fileAt(run.extracted, entries[i].name), entries[i].content) << entries[i].name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelAtEntry,
                         Combine(Values(size_t{0}, size_t{1}, size_t{3}, size_t{5}), Values(1, -1),
                                 Values(1, 0)),
                         [](const auto &testRow) {
                           return "Entry" + std::to_string(std::get<0>(testRow.param)) + "_Answer" +
                                  (std::get<1>(testRow.param) < 0 ? std::string("Minus1")
                                                                  : std::string("1")) +
                                  "_Threads" + std::to_string(std::get<2>(testRow.param));
                         });

TEST(ServiceCallback, IsCalledBeforeEachEntryInOrderWithItsSize) {
  const std::vector<EntrySpec> entries = sixEntries();
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip(entries));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  const auto calls = run.outcome.callsOf(CallKind::Service);
  ASSERT_EQ(calls.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(calls[i].text, entries[i].name);
    EXPECT_EQ(calls[i].size, entries[i].content.size());
  }
}

TEST(SoundCallback, IsCalledOnceAtTheEnd) {
  Sandbox sandbox;
  const CheckedRun run =
      extractChecked(sandbox, buildZip({fileEntry("a.txt", "a"), fileEntry("b.txt", "b")}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  ASSERT_EQ(run.outcome.callsOf(CallKind::Sound).size(), 1u);
  EXPECT_EQ(run.outcome.calls.back().kind, CallKind::Sound);
}

TEST(Callbacks, AllNullSlotsStillExtract) {
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.slots = Slots::none();
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("a.txt", "a"), fileEntry("b/c.txt", "c", kDeflated)}), request);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "a.txt"), "a");
  EXPECT_EQ(fileAt(run.extracted, "b/c.txt"), "c");
}

TEST(PrintCallback, ReportsEachExtractedEntry) {
  Sandbox sandbox;
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("alpha.txt", "a"), fileEntry("beta/gamma.txt", "c")}));
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  EXPECT_THAT(run.outcome.linesMentioning("alpha.txt"), Not(IsEmpty()));
  EXPECT_THAT(run.outcome.linesMentioning("gamma.txt"), Not(IsEmpty()));
  for (const std::string &line : run.outcome.lines())
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one call per line: " << line;
}

// ---- Passwords ----

enum class PasswordPlay {
  AnswerNone,
  OtherAnswer,
  NullSlot,
  Correct,
  WrongThenCorrect,
  AlwaysWrong
};

const char *playName(PasswordPlay play) {
  switch (play) {
    case PasswordPlay::AnswerNone:
      return "AnsweredNone";
    case PasswordPlay::OtherAnswer:
      return "AnsweredSeven";
    case PasswordPlay::NullSlot:
      return "NoCallback";
    case PasswordPlay::Correct:
      return "Correct";
    case PasswordPlay::WrongThenCorrect:
      return "WrongThenCorrect";
    case PasswordPlay::AlwaysWrong:
      return "AlwaysWrong";
  }
  return "?";
}

class PasswordQuery : public ::testing::TestWithParam<std::tuple<Encryption, PasswordPlay>> {};

TEST_P(PasswordQuery, DecidesTheEncryptedEntryOnly) {
  const auto [encryption, play] = GetParam();
  const std::string secret = sampleText(3000, 5);
  Sandbox sandbox;
  writeEncryptedZip(sandbox.root() / "archive.zip",
                    {{"plain1.txt", "first\n", Encryption::None},
                     {"secret.txt", secret, encryption},
                     {"plain2.txt", "second\n", Encryption::None}},
                    "SECRET", "wrong");
  RunRequest request = sandbox.request();
  request.slots.password = play != PasswordPlay::NullSlot;
  request.answers.password = [play = play](const std::string &, int attempt) -> PasswordAnswer {
    switch (play) {
      case PasswordPlay::OtherAnswer:
        return {7, "SECRET"};
      case PasswordPlay::Correct:
        return {UZ_PASSWORD_ENTERED, "SECRET"};
      case PasswordPlay::WrongThenCorrect:
        return {UZ_PASSWORD_ENTERED, attempt == 0 ? "wrong" : "SECRET"};
      case PasswordPlay::AlwaysWrong:
        return {UZ_PASSWORD_ENTERED, "wrong"};
      default:
        return {UZ_PASSWORD_NONE, ""};
    }
  };
  const CheckedRun run = runChecked(sandbox, request);

  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "plain1.txt"), "first\n");
  EXPECT_EQ(fileAt(run.extracted, "plain2.txt"), "second\n");
  const auto queries = run.outcome.callsOf(CallKind::Password);
  for (const CallbackCall &query : queries) EXPECT_THAT(query.text, HasSubstr("secret.txt"));
  const bool opens = play == PasswordPlay::Correct || play == PasswordPlay::WrongThenCorrect;
  if (opens) {
    EXPECT_RESULT(run.outcome.result, UZ_OK);
    EXPECT_EQ(fileAt(run.extracted, "secret.txt"), secret);
    EXPECT_EQ(queries.size(), play == PasswordPlay::Correct ? 1u : 2u);
    return;
  }
  EXPECT_RESULT(run.outcome.result, UZ_PASSWORD);
  EXPECT_EQ(nodeAt(run.extracted, "secret.txt"), nullptr);
  EXPECT_THAT(run.outcome.linesMentioning("secret.txt"), Not(IsEmpty()));
  if (play == PasswordPlay::NullSlot) {
    EXPECT_THAT(queries, IsEmpty());
  } else if (play == PasswordPlay::AlwaysWrong) {
    EXPECT_EQ(queries.size(), size_t{UZ_PASSWORD_TRIES}) << "not asked as often as it allows";
  } else {
    EXPECT_EQ(queries.size(), 1u) << "a refusal was asked again";
  }
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordQuery,
                         Combine(Values(Encryption::Traditional, Encryption::Aes128,
                                        Encryption::Aes256),
                                 Values(PasswordPlay::AnswerNone, PasswordPlay::OtherAnswer,
                                        PasswordPlay::NullSlot, PasswordPlay::Correct,
                                        PasswordPlay::WrongThenCorrect, PasswordPlay::AlwaysWrong)),
                         [](const auto &testRow) {
                           return std::string(encryptionName(std::get<0>(testRow.param))) + "_" +
                                  playName(std::get<1>(testRow.param));
                         });

// Tested, an encrypted entry that opens is reported in the same words as a
// plain one.
TEST(PasswordQuery, TestingAnEncryptedEntrySaysOkLikeAPlainOne) {
  Sandbox sandbox;
  writeEncryptedZip(
      sandbox.root() / "archive.zip",
      {{"plain.txt", "plain\n", Encryption::None}, {"secret.txt", "secret\n", Encryption::Aes256}},
      "SECRET", "wrong");
  RunRequest request = sandbox.request();
  request.options.TestOnly = 1;
  request.answers.password = [](const std::string &, int) -> PasswordAnswer {
    return {UZ_PASSWORD_ENTERED, "SECRET"};
  };
  const CheckedRun run = runChecked(sandbox, request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  EXPECT_THAT(run.outcome.linesMentioning("plain.txt"), ElementsAre("    testing: plain.txt  OK"));
  EXPECT_THAT(run.outcome.linesMentioning("secret.txt"),
              ElementsAre("    testing: secret.txt  OK"));
  EXPECT_THAT(run.extracted, IsEmpty());
}

// Strong encryption (flag bit 6) is not decoded; found by the fuzzer.
TEST(PasswordQuery, StrongEncryptionFailsThatEntryOnly) {
  EntrySpec strong = fileEntry("strong.txt", sampleText(3000, 4), kDeflated);
  strong.flags = kFlagEncrypted | (1u << 6);
  strong.compressed = noise(600, 4);
  Sandbox sandbox;
  RunRequest request = sandbox.request();
  request.answers.password = [](const std::string &, int) -> PasswordAnswer {
    return {UZ_PASSWORD_ENTERED, "guess"};
  };
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("a.txt", "a\n"), strong, fileEntry("z.txt", "z\n")}), request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSUPPORTED_METHOD);
  EXPECT_EQ(nodeAt(run.extracted, "strong.txt"), nullptr);
  EXPECT_EQ(fileAt(run.extracted, "a.txt"), "a\n");
  EXPECT_EQ(fileAt(run.extracted, "z.txt"), "z\n");
}

class TamperedCiphertext : public ::testing::TestWithParam<Encryption> {};

// A changed byte in the encrypted data, with the right password, is damage:
// AES's authentication code or the CRC-32 catches it, and no file is made.
TEST_P(TamperedCiphertext, IsDamagedDataAndMakesNoFile) {
  const std::string secret = sampleText(50000, 6);
  Sandbox sandbox;
  const fs::path archive = sandbox.root() / "archive.zip";
  writeEncryptedZip(archive, {{"secret.txt", secret, GetParam()}, {"plain.txt", "p\n"}}, "SECRET",
                    "wrong");
  std::ifstream in(archive, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The data's middle: past the local header, the name and the salt.
  bytes[bytes.find("secret.txt") + 10 + 2000] ^= 0x20;
  RunRequest request = sandbox.request();
  request.answers.password = [](const std::string &, int) -> PasswordAnswer {
    return {UZ_PASSWORD_ENTERED, "SECRET"};
  };
  const CheckedRun run = extractChecked(sandbox, bytes, request);
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  EXPECT_EQ(nodeAt(run.extracted, "secret.txt"), nullptr);
  EXPECT_EQ(fileAt(run.extracted, "plain.txt"), "p\n");
}

INSTANTIATE_TEST_SUITE_P(Passwords, TamperedCiphertext,
                         Values(Encryption::Traditional, Encryption::Aes128, Encryption::Aes256),
                         [](const auto &testRow) {
                           return std::string(encryptionName(testRow.param));
                         });

}  // namespace
}  // namespace ziptest
