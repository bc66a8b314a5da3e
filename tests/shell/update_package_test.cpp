// Update packages on disk: unpacking with its refusals, the pending version and the switch of
// "current" once it started, and the clean-up of old versions.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update_fixtures.hpp"
#include "updates/install_layout.hpp"
#include "updates/package_unpack.hpp"

namespace tumblora::update_testing {
namespace {

using Kind = PackageEntry::Kind;

// Uses lstat, so a link would report its own mode and not its target's. The mask 07777 keeps the
// set-user-id bit as well: a file left at 04755 would not compare equal to 0755. If lstat fails,
// the zeroed struct makes the result 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(UpdatePackage, UnpacksFilesAndFoldersWithPlainModes) {
  testing::TempFolder scratch;
  const fs::path destination = scratch.path() / "out";
  std::vector<PackageEntry> entries = application_files("0.4.0");
  // No entry announces "deep" or "deep/er", so unpacking has to create the parents itself. The
  // mode 0600 must come out as 0644, because the package's own mode is not copied.
  entries.push_back({"deep/er/file.txt", Kind::file, "nested", 0600, ""});
  // Dots, a double slash and a trailing slash are harmless spellings and reduce to "empty/folder".
  // Folders get 0755 whatever the package says, here instead of 0700.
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
  // Precedes the bad entry in every package, so that the duplicate, the file below a file and the
  // links to "tumblora" have an existing file to meet.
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
    // With the destination at a/b, an entry "../escaped.txt" would land at a/escaped.txt, which is
    // still inside the scratch folder and is the path checked below. The parent exists beforehand,
    // so a missing folder cannot be what stops such a write.
    const fs::path destination = scratch.path() / "a" / "b";
    fs::create_directories(destination.parent_path());
    std::vector<PackageEntry> entries = good;
    entries.push_back(item.entry);
    try {
      unpack_package(make_package(entries), destination);
      ADD_FAILURE() << item.name << ": unpacked";
    } catch (const std::runtime_error& e) {
      // Matching a part of the message ties the refusal to its cause; otherwise a case could pass
      // because of an unrelated error.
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
  // An archive without entries is refused just like bytes that are no archive. The cut one keeps
  // only its first 60 bytes, so reading starts on real data and then runs out.
  for (const auto& item : cases) {
    testing::TempFolder scratch;
    EXPECT_THROW(unpack_package(item.bytes, scratch.path() / "out"), std::runtime_error)
        << item.name;
  }
}

TEST(UpdatePackage, InstallUnpacksBesideTheRunningVersionAndMarksItPending) {
  InstalledApplication installed;
  const fs::path program =
      install_version(installed.layout(), "0.4.0", make_package(application_files("0.4.0")));
  EXPECT_EQ(program, installed.root() / "versions" / "0.4.0" / "tumblora");
  EXPECT_EQ(testing::read_text(program), "#!/bin/sh\necho 0.4.0\n");
  // Installing does not move "current": the new version is only noted in update-pending, and
  // settle_running_version makes the switch once that version has started.
  EXPECT_EQ(installed.current_target(), fs::path("versions/0.3.5"));
  EXPECT_EQ(testing::read_text(installed.root() / "update-pending"), "0.4.0\n");
  // The list includes names with a leading dot, so a temporary unpack folder left in "versions"
  // would show up here.
  EXPECT_EQ(installed.version_folders(), (std::vector<std::string>{"0.3.5", "0.4.0"}));
  // Looks for leftovers beside "versions", such as a temporary link whose name starts with a dot.
  // The lock file is the one such name that may stay.
  for (const auto& item : fs::directory_iterator(installed.root())) {
    const std::string name = item.path().filename().string();
    EXPECT_TRUE(!name.starts_with(".") || name == ".lock") << item.path();
  }
}

// What a start finds once its set-up is done: the version it runs, the pending version, the one
// it was told it replaces and the one "current" names decide whether "current" moves and whether
// a version is remembered as failed.
TEST(UpdatePackage, ASettledStartSwitchesOrRemembersTheFailure) {
  // "current" moves only if the running version is the pending one and the replaced version is the
  // one "current" still names. With 0.2.0 replaced but "current" at 0.3.5, the link stays. Running
  // something other than the pending version marks the pending one as failed, as with 0.3.5
  // running and 0.4.0 pending. With nothing pending, an earlier failure stays on record.
  const struct {
    const char* name;
    const char* running;
    std::optional<std::string> pending;
    std::optional<std::string> replaced;
    std::optional<std::string> failed_before;
    const char* current_after;
    std::optional<std::string> failed_after;
  } cases[] = {
      {"the new version confirms", "0.4.0", "0.4.0", "0.3.5", std::nullopt, "versions/0.4.0",
       std::nullopt},
      {"a retry that works forgets the failure", "0.4.0", "0.4.0", "0.3.5", "0.4.0",
       "versions/0.4.0", std::nullopt},
      {"the old version starts after the new one died", "0.3.5", "0.4.0", std::nullopt,
       std::nullopt, "versions/0.3.5", "0.4.0"},
      {"started directly, not by an update", "0.4.0", "0.4.0", std::nullopt, std::nullopt,
       "versions/0.3.5", std::nullopt},
      {"a reinstall moved current meanwhile", "0.4.0", "0.4.0", "0.2.0", std::nullopt,
       "versions/0.3.5", std::nullopt},
      {"nothing pending", "0.3.5", std::nullopt, std::nullopt, "0.4.0", "versions/0.3.5", "0.4.0"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    InstalledApplication installed;
    installed.add_version("0.4.0");
    if (item.pending)
      testing::write_text(installed.root() / "update-pending", *item.pending + "\n");
    if (item.failed_before) {
      testing::write_text(installed.root() / "update-failed", *item.failed_before + "\n");
    }
    InstallLayout layout = installed.layout();
    // Sets the running version by hand, so one process can play a start of either version without
    // launching it.
    layout.running_version = installed.root() / "versions" / item.running;

    settle_running_version(layout, item.replaced);
    EXPECT_EQ(installed.current_target(), fs::path(item.current_after));
    // The pending mark goes in every case, even where "current" stays, so a later start does not
    // judge the same update again.
    EXPECT_FALSE(fs::exists(installed.root() / "update-pending"));
    // The file holds the version and a newline; failed_version returns the version alone, or no
    // value if none is recorded.
    EXPECT_EQ(failed_version(layout), item.failed_after);
  }
}

// A program started from a file that a reinstall replaced: the layout comes from the folders, not
// from the file's name (which then ends in " (deleted)").
TEST(UpdatePackage, TheLayoutComesFromTheFoldersAlone) {
  InstalledApplication installed;
  for (const char* name : {"tumblora", "tumblora (deleted)"}) {
    // The version folder is the program's parent and the root lies two levels above that, so both
    // names must give the same layout. The launcher path runs through "current" and therefore
    // follows a later switch.
    const auto layout = install_layout_of(installed.root() / "versions" / "0.3.5" / name);
    ASSERT_TRUE(layout) << name;
    EXPECT_EQ(layout->launcher(), installed.root() / "current" / "tumblora") << name;
    EXPECT_EQ(layout->running_version, installed.root() / "versions" / "0.3.5") << name;
  }
  // A program that does not lie in a version folder under "versions" has no layout, and the result
  // is empty.
  EXPECT_FALSE(install_layout_of(installed.root() / "elsewhere" / "tumblora"));
}

TEST(UpdatePackage, FailedInstallLeavesTheRunningVersionUntouched) {
  // The cases fail at different stages: the version's name, unpacking, the check for an executable
  // file, and running the program to ask its version. For example, the script from
  // application_files("0.3.9") prints 0.3.9 while 0.4.0 is being installed. The outcome on disk
  // must be the same for all of them.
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
      {"its program reports another version", "0.4.0", make_package(application_files("0.3.9"))},
      {"its program fails when asked its version", "0.4.0",
       make_package({{"tumblora", Kind::file, "#!/bin/sh\nexit 3\n", 0755, ""}})},
      {"not a version", "../0.4.0", make_package(application_files("0.4.0"))},
  };
  for (const auto& item : cases) {
    InstalledApplication installed;
    EXPECT_THROW(install_version(installed.layout(), item.version, item.package),
                 std::runtime_error)
        << item.name;
    EXPECT_EQ(installed.current_target(), fs::path("versions/0.3.5")) << item.name;
    // Neither a half-unpacked folder nor the rejected version may stay, so the list must hold
    // 0.3.5 and nothing else.
    EXPECT_EQ(installed.version_folders(), std::vector<std::string>{"0.3.5"}) << item.name;
    EXPECT_EQ(testing::read_text(installed.root() / "versions" / "0.3.5" / "tumblora"),
              "#!/bin/sh\necho 0.3.5\n")
        << item.name;
    // From a folder directly under "versions", the entry "../../x" would land here in the install
    // root.
    EXPECT_FALSE(fs::exists(installed.root() / "x")) << item.name;
    EXPECT_FALSE(fs::exists(installed.root() / "update-pending")) << item.name;
  }
}

TEST(UpdatePackage, ReinstallingAVersionReplacesItsFolder) {
  InstalledApplication installed;
  installed.add_version("0.4.0");
  // The new package does not carry this file, so it can only vanish if the folder is replaced as a
  // whole and not unpacked over.
  testing::write_text(installed.root() / "versions" / "0.4.0" / "stale.txt", "old");
  install_version(installed.layout(), "0.4.0", make_package(application_files("0.4.0")));
  EXPECT_FALSE(fs::exists(installed.root() / "versions" / "0.4.0" / "stale.txt"));
  EXPECT_EQ(installed.current_target(), fs::path("versions/0.3.5"));
}

// While the install script holds the layout's lock (it moves folders and links into place under
// it), the clean-up removes nothing of what it uses; once the lock is free it runs.
TEST(UpdatePackage, TheCleanUpLeavesAnInstallUnderWayAlone) {
  InstalledApplication installed;
  installed.add_version("0.2.0");
  // This folder and the link below look just like the remains of an aborted install. Only the held
  // lock tells the clean-up that they are in use.
  fs::create_directories(installed.root() / "versions" / ".incoming-abcd");
  fs::create_symlink("versions/0.2.0", installed.root() / ".current-install");
  const std::vector<std::string> before{".incoming-abcd", "0.2.0", "0.3.5"};
  {
    // flock belongs to the open file and not to the process, so a second open of the same file
    // conflicts with this one even within one process. That lets the test stand in for the install
    // script.
    const int held =
        ::open((installed.root() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Must return without waiting for the lock: this same thread holds it and would never get to
    // release it.
    remove_old_versions(installed.layout());
    EXPECT_EQ(installed.version_folders(), before);
    EXPECT_TRUE(fs::is_symlink(installed.root() / ".current-install"));
    ::close(held);
  }
  // Closing the descriptor released the lock, so the same call now removes 0.2.0, the unpack
  // folder and the temporary link.
  remove_old_versions(installed.layout());
  EXPECT_EQ(installed.version_folders(), std::vector<std::string>{"0.3.5"});
  // exists alone follows the link, and with versions/0.2.0 gone a remaining link would look
  // absent. symlink_status asks about the link itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(installed.root() / ".current-install")));
}

// Only the version "current" leads to and the running one stay, however the link is written; a
// "current" that leads nowhere removes nothing.
TEST(UpdatePackage, TheCleanUpKeepsTheCurrentAndTheRunningVersion) {
  const struct {
    const char* name;
    std::string current_link;  // "@" stands for the install root
    const char* running;
    std::vector<std::string> kept;
  } cases[] = {
      {"running the previous version",
       "versions/0.4.0",
       "0.3.0-rc.1",
       {"0.3.0-rc.1", "0.4.0", "notes"}},
      {"running the current version", "versions/0.4.0", "0.4.0", {"0.4.0", "notes"}},
      {"a trailing slash", "versions/0.4.0/", "0.4.0", {"0.4.0", "notes"}},
      {"a dot and a double slash", "./versions//0.4.0", "0.1.0", {"0.1.0", "0.4.0", "notes"}},
      {"an absolute target", "@/versions/0.4.0/", "0.4.0", {"0.4.0", "notes"}},
      {"current leads nowhere",
       "versions/9.9.9",
       "0.4.0",
       {"0.1.0", "0.2.0", "0.3.0-rc.1", "0.4.0", "notes"}},
  };
  // Every case starts from the same four versions, an unpack folder, a temporary link and "notes".
  // That last name is not a version, so the clean-up has to leave it. With "current" at 0.4.0 and
  // 0.3.0-rc.1 running, 0.1.0 and 0.2.0 go.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    InstalledApplication installed;
    fs::remove_all(installed.root() / "versions" / "0.3.5");
    for (const char* version : {"0.1.0", "0.2.0", "0.3.0-rc.1", "0.4.0"})
      installed.add_version(version);
    fs::create_directories(installed.root() / "versions" / ".incoming-0123");
    fs::create_directories(installed.root() / "versions" / "notes");
    fs::create_symlink("versions/0.2.0", installed.root() / ".current-4567");
    // create_symlink fails if the name is taken, so the fixture's own link has to go first.
    fs::remove(installed.root() / "current");
    std::string target = item.current_link;
    // The root differs for each InstalledApplication, so an absolute target can only be built
    // here.
    if (target.starts_with('@')) target = installed.root().string() + target.substr(1);
    fs::create_symlink(target, installed.root() / "current");
    InstallLayout layout = installed.layout();
    layout.running_version = installed.root() / "versions" / item.running;

    remove_old_versions(layout);
    std::vector<std::string> kept = item.kept;
    // Where "current" leads nowhere, the clean-up cannot tell which version is needed and stops
    // before removing even the temporary items.
    if (item.current_link != "versions/9.9.9") {
      EXPECT_FALSE(fs::exists(installed.root() / "versions" / ".incoming-0123"));
      EXPECT_FALSE(fs::exists(fs::symlink_status(installed.root() / ".current-4567")));
    } else {
      // Goes to the front because the folder list is sorted and a dot sorts before the digits.
      kept.insert(kept.begin(), ".incoming-0123");
    }
    EXPECT_EQ(installed.version_folders(), kept);
    // The clean-up reads the link but does not rewrite it, so a trailing slash or an absolute
    // target stays as written.
    EXPECT_EQ(installed.current_target(), fs::path(target));
  }
}

// The unpacked size is bounded by the files' announced sizes, checked before a byte is written;
// holes cannot make a file larger than the package carries.
TEST(UpdatePackage, RefusesPackagesThatUnpackBeyondTheLimit) {
  testing::TempFolder scratch;
  const std::string ten(10, 'x');
  // The limit applies to the sum over all files, not to each one: 10 + 10 bytes just fit into 20,
  // and the single byte of "tumblora" makes 21.
  const struct {
    const char* name;
    std::vector<PackageEntry> entries;
    uint64_t limit;
    const char* reason;
  } cases[] = {
      {"one file over the limit",
       {{"tumblora", Kind::file, ten, 0755, ""}},
       9,
       "more than 9 bytes"},
      {"files together over the limit",
       {{"a", Kind::file, ten, 0644, ""},
        {"b", Kind::file, ten, 0644, ""},
        {"tumblora", Kind::file, "x", 0755, ""}},
       20,
       "more than 20 bytes"},
  };
  int round = 0;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // A fresh folder for each round keeps files of an earlier case from colliding with the next
    // one or hiding its result.
    const fs::path destination = scratch.path() / std::to_string(round++);
    try {
      unpack_package(make_package(item.entries), destination, item.limit);
      ADD_FAILURE() << "unpacked";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(item.reason), std::string::npos) << e.what();
    }
    // Only the file that breaks the limit must be missing. In the second case, "a" and "b" are
    // within the limit when their turn comes and may already be on disk.
    EXPECT_FALSE(fs::exists(destination / "tumblora")) << "written before the refusal";
  }
  // Exactly at the limit is fine.
  unpack_package(make_package({{"a", Kind::file, ten, 0644, ""}, {"b", Kind::file, ten, 0644, ""}}),
                 scratch.path() / "exact", 20);
  // The limit is inclusive: the 20 bytes of both files are allowed, and the last one is written in
  // full.
  EXPECT_EQ(testing::read_text(scratch.path() / "exact" / "b"), ten);
}

// Writes the archive with libarchive directly, because the entry needs a map of its holes, which
// PackageEntry values here do not describe.
TEST(UpdatePackage, RefusesSparseFiles) {
  testing::TempFolder scratch;
  std::string package;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // Collects the archive in memory. libarchive takes the returned count as the bytes consumed, so
  // the full length reports that nothing is left over. The lambda captures nothing, as it must
  // convert to a plain C callback; the string arrives through the data pointer.
  const auto append = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  archive_write_open(writer, &package, nullptr, append, nullptr);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "tumblora");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0755);
  // 64 MiB announced, 4 bytes carried at the end: the rest is a hole.
  constexpr la_int64_t kSize = 64ll * 1024 * 1024;
  archive_entry_set_size(entry, kSize);
  // Declares data only in the last 4 bytes, from offset 67108860 of 67108864. Everything before
  // that is a hole.
  archive_entry_sparse_add_entry(entry, kSize - 4, 4);
  archive_write_header(writer, entry);
  archive_write_data(writer, "tail", 4);
  archive_entry_free(entry);
  // Closing writes out what libarchive still buffers, so the string is a complete package only
  // from here on.
  archive_write_close(writer);
  archive_write_free(writer);
  // Makes sure the test package is what it is meant to be: under 64 KiB, it is more than 1024
  // times smaller than the size it announces.
  ASSERT_LT(package.size(), 65536u);

  try {
    unpack_package(package, scratch.path() / "out");
    ADD_FAILURE() << "unpacked";
  } catch (const std::runtime_error& e) {
    // The message must name the sparse file, so a refusal for size or a damaged archive does not
    // pass for this one.
    EXPECT_NE(std::string(e.what()).find("sparse"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tumblora::update_testing
