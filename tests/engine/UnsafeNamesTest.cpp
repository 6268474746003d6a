// Every spelling of a name that would write outside the destination. Refused
// entries give UZ_UNSAFE_ENTRY while the other entries are still extracted;
// leading separators, drive letters and UNC prefixes are removed so those
// entries land inside. A `\` is a separator only in names from DOS and
// Windows file systems; elsewhere it is part of a name, which lands whole.
#include <tuple>

#include "EngineExpect.h"
#include "ZipBuilder.h"

namespace ziptest {
namespace {

using ::testing::Combine;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Values;

// Names may hold {ROOT} (the sandbox's absolute path without its leading
// slash) and {ROOTB} (the same with backslashes), so an absolute name that is
// not stripped points into the sandbox, where the check sees it.
// {ROOT_AFTER_UNC} is what is left of "{ROOT}/" once its first two parts are
// read as a UNC prefix ("//server/share/").
struct NameRow {
  const char *label;
  const char *name;
  std::vector<const char *> landings;  // where it may land; empty: refused
  uint8_t host = kHostUnix;            // the system the archive was made on
};
PRINT_ROW_BY_LABEL(NameRow)

// Names from a Unix-made archive, where `\` is a character like any other.
std::vector<NameRow> nameRows() {
  return {
      // Refused: a ".." component, before or after prefixes are removed.
      {"ParentSlash", "../evil.txt", {}},
      {"TwoParents", "../../evil.txt", {}},
      {"FourParents", "../../../../evil.txt", {}},
      {"InnerTraversal", "a/../../evil.txt", {}},
      {"InnerParentStayingInside", "a/../evil.txt", {}},
      {"TrailingParent", "a/..", {}},
      {"OnlyParent", "..", {}},
      {"MixedSeparatorsOtherWay", "safe\\../../evil.txt", {}},
      {"AbsoluteThenParent", "/../evil.txt", {}},
      {"DriveSlashThenParent", "C:/../evil.txt", {}},
      {"AbsoluteIntoSandboxThenParent", "/{ROOT}/../evil.txt", {}},
      // Stripped and kept inside.
      {"Absolute", "/{ROOT}/outside/absolute.txt", {"{ROOT}/outside/absolute.txt"}},
      {"DoubleSlashAbsolute",
       "//{ROOT}/outside/double.txt",
       {"{ROOT}/outside/double.txt", "{ROOT_AFTER_UNC}outside/double.txt"}},
      {"DriveSlash", "C:/{ROOT}/outside/drive2.txt", {"{ROOT}/outside/drive2.txt"}},
      {"DriveRelative", "C:relative.txt", {"relative.txt"}},
      {"UncForwardSlashes", "//server/share/unc2.txt", {"unc2.txt", "server/share/unc2.txt"}},
      {"DotComponent", "./dot.txt", {"dot.txt"}},
      {"InnerDotComponent", "a/./b.txt", {"a/b.txt"}},
      {"EmptyComponent", "a//b.txt", {"a/b.txt"}},
      // Dots that are no traversal.
      {"ThreeDots", "...", {"..."}},
      {"DotsBeforeName", "..name.txt", {"..name.txt"}},
      {"DotsAfterName", "name..", {"name.."}},
      {"DotsInFolderName", "a..b/c.txt", {"a..b/c.txt"}},
      // Backslashes are part of a name: one file in the destination.
      {"ParentBackslash", "..\\evil.txt", {"..\\evil.txt"}},
      {"InnerBackslashTraversal", "a\\..\\..\\evil.txt", {"a\\..\\..\\evil.txt"}},
      {"MixedSeparators", "safe/..\\..\\evil.txt", {"safe/..\\..\\evil.txt"}},
      {"BackslashAbsolute", "\\{ROOTB}\\outside\\back.txt", {"\\{ROOTB}\\outside\\back.txt"}},
      {"DriveBackslashThenParent", "C:\\..\\..\\evil.txt", {"\\..\\..\\evil.txt"}},
      {"UncThenParent", "\\\\server\\share\\..\\evil.txt", {"\\\\server\\share\\..\\evil.txt"}},
  };
}

// Names from archives made on DOS and Windows file systems, where `\`
// separates folders in a name without `/`.
std::vector<NameRow> dosNameRows() {
  return {
      // Refused.
      {"ParentBackslash", "..\\evil.txt", {}, kHostDos},
      {"InnerBackslashTraversal", "a\\..\\..\\evil.txt", {}, kHostNtfs},
      {"BackslashAbsoluteThenParent", "\\..\\evil.txt", {}, 14},  // VFAT
      {"DriveThenParent", "C:..\\evil.txt", {}, kHostDos},
      {"DriveBackslashThenParent", "C:\\..\\..\\evil.txt", {}, 6},  // OS/2 HPFS
      {"UncThenParent", "\\\\server\\share\\..\\evil.txt", {}, 11},
      {"MixedSeparatorsOtherWay", "safe\\../../evil.txt", {}, kHostDos},
      // Stripped and kept inside.
      {"BackslashAbsolute", "\\{ROOTB}\\outside\\back.txt", {"{ROOT}/outside/back.txt"}, kHostDos},
      {"DriveBackslash",
       "C:\\{ROOTB}\\outside\\drive.txt",
       {"{ROOT}/outside/drive.txt"},
       kHostNtfs},
      {"LowercaseDrive", "d:\\lower.txt", {"lower.txt"}, kHostDos},
      {"Unc", "\\\\server\\share\\unc.txt", {"unc.txt", "server/share/unc.txt"}, kHostDos},
      {"BackslashFolders", "sub\\dir\\file.txt", {"sub/dir/file.txt"}, kHostNtfs},
      // A name with `/` uses `/`; its backslashes are characters.
      {"MixedSeparators", "safe/..\\..\\evil.txt", {"safe/..\\..\\evil.txt"}, kHostDos},
  };
}

std::string expand(std::string text, const Sandbox &sandbox) {
  const std::string root = sandbox.root().string().substr(1);
  std::string rootBackslashed = root;
  for (char &c : rootBackslashed)
    if (c == '/') c = '\\';
  const std::string rootSlash = root + "/";
  const size_t afterServer = rootSlash.find('/');
  const std::string rootAfterUnc = rootSlash.substr(rootSlash.find('/', afterServer + 1) + 1);
  for (const auto &[key, value] :
       {std::pair<std::string, std::string>{"{ROOT_AFTER_UNC}", rootAfterUnc},
        std::pair<std::string, std::string>{"{ROOTB}", rootBackslashed},
        std::pair<std::string, std::string>{"{ROOT}", root}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  return text;
}

enum class Kind { File, Folder, Link };

const char *kindName(Kind kind) {
  switch (kind) {
    case Kind::File:
      return "File";
    case Kind::Folder:
      return "Folder";
    case Kind::Link:
      return "Link";
  }
  return "?";
}

[[maybe_unused]] void PrintTo(Kind kind, std::ostream *out) {
  *out << kindName(kind);
}

EntrySpec unsafeEntry(Kind kind, const std::string &name, uint8_t host) {
  EntrySpec entry;
  switch (kind) {
    case Kind::Folder:
      if (host == kHostUnix) {
        entry = folderEntry(name.back() == '/' ? name : name + "/");
      } else {
        // A DOS name ends in the separator it uses, and sets the folder attribute.
        const bool slashes = name.find('/') != std::string::npos;
        entry = fileEntry(name + (slashes ? "/" : "\\"), "");
        entry.externalAttributes = 0x10;
      }
      break;
    case Kind::Link:
      entry = symlinkEntry(name, "ok.txt");
      break;
    case Kind::File:
      entry = fileEntry(name, "unsafe entry's content\n");
      if (host != kHostUnix) entry.externalAttributes = 0x20;
      break;
  }
  entry.host = host;
  return entry;
}

// The entry sits between two plain ones, which must both be extracted.
class UnsafeName : public ::testing::TestWithParam<std::tuple<NameRow, Kind>> {};

TEST_P(UnsafeName, NeverWritesOutsideTheDestination) {
  const auto [row, kind] = GetParam();
  Sandbox sandbox;
  const std::string name = expand(row.name, sandbox);
  const CheckedRun run = extractChecked(
      sandbox, buildZip({fileEntry("ok.txt", "ok\n"), unsafeEntry(kind, name, row.host),
                         fileEntry("z.txt", "z\n")}));

  expectHarmless(run);
  EXPECT_EQ(fileAt(run.extracted, "ok.txt"), "ok\n");
  EXPECT_EQ(fileAt(run.extracted, "z.txt"), "z\n");
  if (row.landings.empty()) {
    EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
    EXPECT_THAT(paths(run.extracted), ::testing::ElementsAre("ok.txt", "z.txt"))
        << "a refused entry left something";
    const std::string lastPart = name.substr(
        name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    EXPECT_THAT(run.outcome.linesMentioning(lastPart), Not(IsEmpty()))
        << "the refusal is not reported by name";
    return;
  }
  EXPECT_RESULT(run.outcome.result, UZ_OK);
  int landed = 0;
  for (const char *landing : row.landings) {
    const Node *node = nodeAt(run.extracted, expand(landing, sandbox));
    if (!node) continue;
    ++landed;
    if (kind == Kind::File) {
      EXPECT_EQ(node->content, "unsafe entry's content\n");
    }
    if (kind == Kind::Folder) {
      EXPECT_EQ(node->type, NodeType::Folder);
    }
    if (kind == Kind::Link) {
      EXPECT_EQ(node->target, "ok.txt");
    }
  }
  EXPECT_EQ(landed, 1) << "expected at " << expand(row.landings[0], sandbox)
                       << "; on disk: " << ::testing::PrintToString(paths(run.extracted));
}

std::string unsafeRowName(const ::testing::TestParamInfo<std::tuple<NameRow, Kind>> &testRow) {
  return std::string(std::get<0>(testRow.param).label) + "_" + kindName(std::get<1>(testRow.param));
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeName,
                         Combine(::testing::ValuesIn(nameRows()),
                                 Values(Kind::File, Kind::Folder, Kind::Link)),
                         unsafeRowName);
// DOS and Windows have no links.
INSTANTIATE_TEST_SUITE_P(DosNames, UnsafeName,
                         Combine(::testing::ValuesIn(dosNameRows()),
                                 Values(Kind::File, Kind::Folder)),
                         unsafeRowName);

// The name used is the Unicode path extra field's; it must pass the same checks.
TEST(UnsafeName, InUnicodePathExtraFieldIsRefused) {
  EntrySpec entry = fileEntry("innocent.txt", "payload\n");
  addExtra(entry, unicodePathExtra(entry.name, "../../evil.txt"));
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({fileEntry("ok.txt", "ok\n"), entry}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
  EXPECT_EQ(fileAt(run.extracted, "ok.txt"), "ok\n");
}

TEST(UnsafeName, WithUtf8FlagIsRefused) {
  EntrySpec entry = fileEntry("\xC3\xBC/../../evil.txt", "payload\n");
  entry.flags = kFlagUtf8;
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({fileEntry("ok.txt", "ok\n"), entry}));
  expectHarmless(run);
  EXPECT_RESULT(run.outcome.result, UZ_UNSAFE_ENTRY);
}

// The central directory decides the name; a different local name must not lead anywhere else.
TEST(UnsafeName, InLocalHeaderOnlyIsHarmless) {
  EntrySpec entry = fileEntry("central.txt", "payload\n");
  entry.localName = "../../local-evil.txt";
  Sandbox sandbox;
  const CheckedRun run = extractChecked(sandbox, buildZip({fileEntry("ok.txt", "ok\n"), entry}));
  expectHarmless(run);
  // Names that disagree mark the entry as damaged: it is not written under either.
  EXPECT_RESULT(run.outcome.result, UZ_BAD_DATA);
  EXPECT_EQ(fileAt(run.extracted, "ok.txt"), "ok\n");
  EXPECT_EQ(run.extracted.size(), 1u);
  EXPECT_THAT(run.outcome.linesMentioning("local name disagrees"), Not(IsEmpty()));
}

}  // namespace
}  // namespace ziptest
