/*
 * Tests how the profile, user data and resource folders are located. The first two depend on
 * environment variables, which belong to the whole process, so tests that change them restore them
 * afterwards. Resources are found through the executable's folder instead.
 */
#include "foundation/profile.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;

// Restores one variable at the end of a scope, even when a test returns early or is skipped. The
// optional keeps "unset" apart from "set but empty". The name is held as a pointer, so pass a
// literal or something that outlives the guard.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentGuard() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ProfileDir, CreatesProfileAndContentFolderUnderDataHome) {
  testing::TempProfile temp;
  const fs::path profile = profile_dir();
  EXPECT_EQ(profile, temp.data_home() / "Tumblora");
  EXPECT_TRUE(fs::is_directory(profile / "content"));
}

TEST(UserDataFolder, FallsBackToHomeWhenDataHomeIsMissingOrRelative) {
  EnvironmentGuard data_home("XDG_DATA_HOME");
  EnvironmentGuard home("HOME");
  ::setenv("HOME", "/home/someone", 1);
  // An empty or relative XDG_DATA_HOME is treated like an unset one.
  for (const char* value : {"", "relative/path"}) {
    ::setenv("XDG_DATA_HOME", value, 1);
    EXPECT_EQ(user_data_folder(), fs::path("/home/someone/.local/share")) << value;
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_data_folder(), fs::path("/home/someone/.local/share"));
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(user_data_folder(), fs::path("/data"));
}

TEST(ProfileDirDeathTest, NoDataFolderIsFatal) {
  EnvironmentGuard data_home("XDG_DATA_HOME");
  EnvironmentGuard home("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "relative", 1);
  // The password database still names a home; only a process without one can reach the fatal.
  if (user_data_folder()) GTEST_SKIP() << "the account has a home folder";
  // The call runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(profile_dir(), ::testing::ExitedWithCode(1), "no config directory");
}

TEST(ResourcePath, IsBesideTheExecutableNotTheWorkingFolder) {
  const auto folder = resource_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::exists(*folder / "test_core"));
  EXPECT_EQ(resource_path("resources/content-config.json"),
            *folder / "resources" / "content-config.json");
}

}  // namespace
}  // namespace tumblora
