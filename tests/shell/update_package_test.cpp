// Update packages on disk: unpacking with its refusals, switching "current" between versions,
// and the clean-up of old versions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "update_fixtures.hpp"
#include "updates/install_layout.hpp"
#include "updates/package_unpack.hpp"

namespace tumblora::update_testing {
namespace {

using Kind = PackageEntry::Kind;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(UpdatePackage, UnpacksFilesAndFoldersWithPlainModes) {
  testing::TempFolder scratch;
  const fs::path destination = scratch.path() / "out";
  std::vector<PackageEntry> entries = application_files("0.4.0");
  entries.push_back({"deep/er/file.txt", Kind::file, "nested", 0600, ""});
  entries.push_back({"./empty//folder/./", Kind::folder, "", 0700, ""});
  unpack_package(make_package(entries), destination);

  EXPECT_EQ(testing::read_text(destination / "tumblora"), "#!/bin/sh\necho 0.4.0\n");
  EXPECT_EQ(testing::read_text(destination / "engine" / "tumblora.pck"), "pack 0.4.0");
  EXPECT_EQ(testing::read_text(destination / "deep" / "er" / "file.txt"), "nested");
  EXPECT_TRUE(fs::is_directory(destination / "empty" / "folder"));
  EXPECT_EQ(mode_of(destination / "tumblora"), 0755u);
  EXPECT_EQ(mode_of(destination / "engine" / "tumblora"), 0755u) << "set-user-id is dropped";
  EXPECT_EQ(mode_of(destination / "engine" / "tumblora.pck"), 0644u);
  EXPECT_EQ(mode_of(destination / "deep" / "er" / "file.txt"), 0644u);
  EXPECT_EQ(mode_of(destination / "empty" / "folder"), 0755u);
}

TEST(UpdatePackage, RefusesEntriesThatAreNotPlainOrLeadOut) {
  const std::vector<PackageEntry> good = {{"tumblora", Kind::file, "x", 0755, ""}};
  const struct {
    const char* name;
    PackageEntry entry;
    const char* reason;
  } cases[] = {
      {"parent folder", {"../escaped.txt", Kind::file, "x", 0644, ""}, "leads out of the package"},
      {"parent inside",
       {"engine/../../escaped.txt", Kind::file, "x", 0644, ""},
       "leads out of the package"},
      {"dot-slash parent",
       {"./../escaped.txt", Kind::file, "x", 0644, ""},
       "leads out of the package"},
      {"absolute path", {"/tmp/escaped.txt", Kind::file, "x", 0644, ""}, "absolute path"},
      {"symlink", {"link", Kind::symlink, "", 0777, "/etc"}, "is a link"},
      {"relative symlink", {"link", Kind::symlink, "", 0777, "tumblora"}, "is a link"},
      {"hard link", {"copy", Kind::hardlink, "", 0644, "tumblora"}, "is a link"},
      {"fifo", {"pipe", Kind::fifo, "", 0644, ""}, "neither a file nor a folder"},
      {"duplicate file", {"tumblora", Kind::file, "again", 0755, ""}, "cannot create"},
      {"file below a file", {"tumblora/inner", Kind::file, "x", 0644, ""}, "cannot create"},
  };
  for (const auto& item : cases) {
    testing::TempFolder scratch;
    const fs::path destination = scratch.path() / "a" / "b";
    fs::create_directories(destination.parent_path());
    std::vector<PackageEntry> entries = good;
    entries.push_back(item.entry);
    try {
      unpack_package(make_package(entries), destination);
      ADD_FAILURE() << item.name << ": unpacked";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(item.reason), std::string::npos)
          << item.name << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "a" / "escaped.txt")) << item.name;
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << item.name;
  }
}

TEST(UpdatePackage, RefusesWhatIsNotAPackage) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty archive", make_package({})},
      {"random bytes", std::string(1000, '\x5a')},
      {"cut short", make_package(application_files("0.4.0")).substr(0, 60)},
      {"nothing", ""},
  };
  for (const auto& item : cases) {
    testing::TempFolder scratch;
    EXPECT_THROW(unpack_package(item.bytes, scratch.path() / "out"), std::runtime_error)
        << item.name;
  }
}

TEST(UpdatePackage, InstallSwitchesCurrentToTheNewVersion) {
  InstalledApplication installed;
  const fs::path launcher =
      install_version(installed.layout(), "0.4.0", make_package(application_files("0.4.0")));
  EXPECT_EQ(launcher, installed.root() / "current" / "tumblora");
  EXPECT_EQ(installed.current_target(), fs::path("versions/0.4.0"));
  EXPECT_EQ(testing::read_text(launcher), "#!/bin/sh\necho 0.4.0\n");
  EXPECT_EQ(testing::read_text(installed.root() / "versions" / "0.3.5" / "tumblora"),
            "#!/bin/sh\necho 0.3.5\n");
  EXPECT_EQ(installed.version_folders(), (std::vector<std::string>{"0.3.5", "0.4.0"}));
  for (const auto& item : fs::directory_iterator(installed.root())) {
    EXPECT_FALSE(item.path().filename().string().starts_with(".")) << item.path();
  }
}

TEST(UpdatePackage, FailedInstallLeavesTheRunningVersionUntouched) {
  const struct {
    const char* name;
    std::string version;
    std::string package;
  } cases[] = {
      {"no program", "0.4.0", make_package({{"engine/tumblora", Kind::file, "x", 0755, ""}})},
      {"program not executable", "0.4.0", make_package({{"tumblora", Kind::file, "x", 0644, ""}})},
      {"program is a folder", "0.4.0", make_package({{"tumblora/", Kind::folder, "", 0755, ""}})},
      {"escaping entry", "0.4.0",
       make_package(
           {{"tumblora", Kind::file, "x", 0755, ""}, {"../../x", Kind::file, "x", 0644, ""}})},
      {"the running version", "0.3.5", make_package(application_files("0.3.5"))},
      {"not a version", "../0.4.0", make_package(application_files("0.4.0"))},
  };
  for (const auto& item : cases) {
    InstalledApplication installed;
    EXPECT_THROW(install_version(installed.layout(), item.version, item.package),
                 std::runtime_error)
        << item.name;
    EXPECT_EQ(installed.current_target(), fs::path("versions/0.3.5")) << item.name;
    EXPECT_EQ(installed.version_folders(), std::vector<std::string>{"0.3.5"}) << item.name;
    EXPECT_EQ(testing::read_text(installed.root() / "versions" / "0.3.5" / "tumblora"),
              "#!/bin/sh\necho 0.3.5\n")
        << item.name;
    EXPECT_FALSE(fs::exists(installed.root() / "x")) << item.name;
  }
}

TEST(UpdatePackage, ReinstallingAVersionReplacesItsFolder) {
  InstalledApplication installed;
  installed.add_version("0.4.0");
  testing::write_text(installed.root() / "versions" / "0.4.0" / "stale.txt", "old");
  install_version(installed.layout(), "0.4.0", make_package(application_files("0.4.0")));
  EXPECT_FALSE(fs::exists(installed.root() / "versions" / "0.4.0" / "stale.txt"));
  EXPECT_EQ(installed.current_target(), fs::path("versions/0.4.0"));
}

TEST(UpdatePackage, OldVersionsBeyondOneAreRemoved) {
  const struct {
    const char* name;
    const char* current;
    const char* running;
    std::vector<std::string> kept;
  } cases[] = {
      {"running the previous version", "0.4.0", "0.3.5", {"0.3.5", "0.4.0", "notes"}},
      {"running the current version", "0.4.0", "0.4.0", {"0.3.5", "0.4.0", "notes"}},
      {"running an old version", "0.4.0", "0.1.0", {"0.1.0", "0.4.0", "notes"}},
  };
  for (const auto& item : cases) {
    InstalledApplication installed;
    for (const char* version : {"0.1.0", "0.2.0", "0.3.0-rc.1", "0.4.0"})
      installed.add_version(version);
    fs::create_directories(installed.root() / "versions" / ".incoming-0123");
    fs::create_directories(installed.root() / "versions" / "notes");
    fs::create_symlink("versions/0.2.0", installed.root() / ".current-4567");
    fs::remove(installed.root() / "current");
    fs::create_symlink(std::string("versions/") + item.current, installed.root() / "current");
    InstallLayout layout = installed.layout();
    layout.running_version = installed.root() / "versions" / item.running;

    remove_old_versions(layout);
    EXPECT_EQ(installed.version_folders(), item.kept) << item.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed.root() / ".current-4567"))) << item.name;
    EXPECT_EQ(installed.current_target(), fs::path(std::string("versions/") + item.current))
        << item.name;
  }
}

}  // namespace
}  // namespace tumblora::update_testing
