// Entry names as Windows would need them: reserved device names and
// characters it cannot hold are mapped, never passed through.
#include <gtest/gtest.h>

#include "write/EntryName.h"

namespace unzip32 {
namespace {

struct WindowsNameCase {
  const char *label;
  const char *name;
  std::vector<std::string> components;
  bool backslashSeparates = true;
};

class WindowsNames : public testing::TestWithParam<WindowsNameCase> {};

TEST_P(WindowsNames, AreMappedToNamesWindowsCanHold) {
  SafeName safe = sanitizeEntryName(
      GetParam().name, {.backslashSeparates = GetParam().backslashSeparates, .windows = true});
  EXPECT_TRUE(safe.refusal.empty()) << safe.refusal;
  EXPECT_EQ(safe.components, GetParam().components);
  EXPECT_FALSE(safe.mapping.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsNames,
    testing::Values(WindowsNameCase{"Reserved", "dir/CON", {"dir", "_CON"}},
                    WindowsNameCase{"ReservedWithExtension", "aux.txt", {"_aux.txt"}},
                    WindowsNameCase{"NumberedDevice", "COM1.log", {"_COM1.log"}},
                    WindowsNameCase{"ForbiddenCharacters", "a<b>c:d|e?f*g\"h", {"a_b_c_d_e_f_g_h"}},
                    WindowsNameCase{"TrailingDot", "name.", {"name_"}},
                    WindowsNameCase{"TrailingSpace", "folder /x", {"folder_", "x"}},
                    WindowsNameCase{"DriveThenStream", "C:file:stream", {"file_stream"}},
                    WindowsNameCase{"BackslashInAName", "dir/a\\b", {"dir", "a_b"}, false}),
    [](const testing::TestParamInfo<WindowsNameCase> &row) { return row.param.label; });

TEST(WindowsNames, OrdinaryNamesStayAsTheyAre) {
  SafeName safe = sanitizeEntryName("src/COMMAND.COM/console.txt",
                                    {.backslashSeparates = true, .windows = true});
  EXPECT_EQ(safe.components, (std::vector<std::string>{"src", "COMMAND.COM", "console.txt"}));
  EXPECT_TRUE(safe.mapping.empty());
}

TEST(WindowsNames, TraversalIsStillRefusedAfterMapping) {
  EXPECT_FALSE(sanitizeEntryName("C:..\\..\\x", {.backslashSeparates = true, .windows = true})
                   .refusal.empty());
}

}  // namespace
}  // namespace unzip32
