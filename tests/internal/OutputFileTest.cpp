// A file written under no name or a temporary one and put in place at the end: what happens
// when a file of the same name appears in the meantime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "UnZip32.h"
#include "common/EngineError.h"
#include "write/Destination.h"
#include "write/OutputFile.h"

namespace fs = std::filesystem;

namespace unzip32 {
namespace {

std::string contentOf(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NameAppearsMeanwhile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("orbisk-output-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_P(NameAppearsMeanwhile, IsKeptUnlessReplacingWasAllowed) {
  const bool mayReplace = GetParam();
  Destination destination(folder_.string(), 0, 0);
  // A new name keeps a file that appeared meanwhile unless replacing was allowed; a replacement
  // that was agreed to replaces whatever is there.
  for (const bool replacing : {false, true}) {
    const std::string name = replacing ? "replaced.txt" : "new.txt";
    if (replacing) std::ofstream(folder_ / name) << "old\n";
    OutputFile out(destination.root(), name,
                   {.mode = 0644, .umask = 022, .replacing = replacing, .mayReplace = mayReplace});
    out.write(reinterpret_cast<const uint8_t *>("ours\n"), 5);
    fs::remove(folder_ / name);
    std::ofstream(folder_ / name) << "theirs\n";
    if (mayReplace || replacing) {
      out.commit(std::nullopt);
      EXPECT_EQ(contentOf(folder_ / name), "ours\n") << name;
    } else {
      try {
        out.commit(std::nullopt);
        ADD_FAILURE() << name << ": the file that appeared was replaced";
      } catch (const EngineError &e) {
        EXPECT_EQ(e.result(), UZ_SKIPPED);
      }
      EXPECT_EQ(contentOf(folder_ / name), "theirs\n") << name;
    }
  }
  // Nothing temporary is left either way.
  for (const auto &item : fs::directory_iterator(folder_))
    EXPECT_EQ(item.path().filename().string().rfind(".orbisk-", 0), std::string::npos)
        << item.path();
}

INSTANTIATE_TEST_SUITE_P(Policies, NameAppearsMeanwhile, ::testing::Values(false, true),
                         [](const auto &row) {
                           return row.param ? std::string("MayReplace") : std::string("Never");
                         });

// A small new file made under its final name at once.
class NamedAtOnce : public NameAppearsMeanwhile {
 protected:
  std::unique_ptr<OutputFile> make(Destination &destination, const std::string &name,
                                   bool mayReplace) {
    auto out = std::make_unique<OutputFile>(
        destination.root(), name,
        OutputFileSettings{
            .mode = 0644, .umask = 022, .mayReplace = mayReplace, .nameAtOnce = true});
    out->write(reinterpret_cast<const uint8_t *>("ours\n"), 5);
    return out;
  }
};

// A name taken before the file is made is kept unless replacing was allowed.
TEST_P(NamedAtOnce, ANameTakenAlreadyIsKeptUnlessReplacingWasAllowed) {
  const bool mayReplace = GetParam();
  Destination destination(folder_.string(), 0, 0);
  std::ofstream(folder_ / "taken.txt") << "theirs\n";
  auto out = make(destination, "taken.txt", mayReplace);
  if (mayReplace) {
    out->commit(std::nullopt);
    EXPECT_EQ(contentOf(folder_ / "taken.txt"), "ours\n");
  } else {
    EXPECT_THROW(
        try { out->commit(std::nullopt); } catch (const EngineError &e) {
          EXPECT_EQ(e.result(), UZ_SKIPPED);
          throw;
        },
        EngineError);
    EXPECT_EQ(contentOf(folder_ / "taken.txt"), "theirs\n");
  }
}

// A file that fails before it is committed goes again, but a file another
// process put under its name meanwhile stays.
TEST_P(NamedAtOnce, AFileNotCommittedGoesAndLeavesOthersAlone) {
  Destination destination(folder_.string(), 0, 0);
  make(destination, "failed.txt", GetParam()).reset();
  EXPECT_FALSE(fs::exists(folder_ / "failed.txt"));
  auto out = make(destination, "swapped.txt", GetParam());
  fs::remove(folder_ / "swapped.txt");
  std::ofstream(folder_ / "swapped.txt") << "theirs\n";
  out.reset();
  EXPECT_EQ(contentOf(folder_ / "swapped.txt"), "theirs\n");
}

INSTANTIATE_TEST_SUITE_P(Policies, NamedAtOnce, ::testing::Values(false, true),
                         [](const auto &row) {
                           return row.param ? std::string("MayReplace") : std::string("Never");
                         });

}  // namespace
}  // namespace unzip32
