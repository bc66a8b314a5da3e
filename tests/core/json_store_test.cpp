/*
 * Tests saving JSON through a temporary file next to the target, and reading files back. A save
 * returns nullopt on success or the system's error text, and whatever happens the target must hold
 * a whole value, old or new. Failures are provoked with real file system conditions such as a
 * missing folder, a folder in the way or a full disk. Reading returns an empty optional when the
 * file is absent or its text is not acceptable JSON.
 */
#include "support/json_store.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/small_disk.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::SmallDisk;
using testing::TempFolder;
using testing::write_text;

// The last extension is replaced, or added where there is none. Two files in one folder whose
// names differ only in extension would therefore share a temporary.
TEST(TemporaryPath, ExtensionReplacedByTmp) {
  EXPECT_EQ(temporary_path_for("/p/designs.json"), fs::path("/p/designs.tmp"));
  EXPECT_EQ(temporary_path_for("/p/godot-index.json"), fs::path("/p/godot-index.tmp"));
  EXPECT_EQ(temporary_path_for("/p/welcomed"), fs::path("/p/welcomed.tmp"));
}

TEST(SaveJsonAtomic, WritesCompactSortedAndLeavesNoTemporary) {
  TempFolder folder;
  const fs::path target = folder.path() / "godot-index.json";
  const Json value = Json::parse(R"({"toys": [{"b": 2, "a": "x"}], "Schema": 1})");
  ASSERT_EQ(save_json_atomic(target, value), std::nullopt);
  // The keys come out sorted at every level and without spaces, whatever the order in the input,
  // so equal values give equal bytes.
  EXPECT_EQ(read_text(target), R"({"Schema":1,"toys":[{"a":"x","b":2}]})");
  EXPECT_FALSE(fs::exists(folder.path() / "godot-index.tmp"));
}

TEST(SaveJsonAtomic, MissingFolderFailsWithSystemTextAndCreatesNothing) {
  TempFolder folder;
  // The parent folder is a precondition: saving reports its absence and does not create it.
  const fs::path target = folder.path() / "missing" / "designs.json";
  const auto error = save_json_atomic(target, Json::object());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "No such file or directory");
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST(SaveJsonAtomic, FailedWriteLeavesOldFileWhole) {
  TempFolder folder;
  const fs::path target = folder.path() / "designs.json";
  write_text(target, R"({"old":true})");
  // A folder where the temporary file belongs makes the write step fail.
  fs::create_directories(folder.path() / "designs.tmp");
  const auto error = save_json_atomic(target, Json{{"new", true}});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Is a directory");
  EXPECT_EQ(read_text(target), R"({"old":true})");
}

TEST(SaveJsonAtomic, FailedRenameLeavesOldFileAndNoTemporary) {
  TempFolder folder;
  // A folder in the target's place cannot be replaced by a file: the rename fails.
  const fs::path target = folder.path() / "installed.json";
  // The inner folder makes the target non-empty and lets the test see afterwards that its content
  // survived.
  fs::create_directories(target / "inside");
  const auto error = save_json_atomic(target, Json{{"new", true}});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Is a directory");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // Here the write had succeeded and only the rename failed, so the finished temporary has to be
  // removed on that path too.
  EXPECT_FALSE(fs::exists(folder.path() / "installed.tmp"));
}

// Every store of the program on a disk with no room left: the save fails with the system's text,
// the previous file stays whole and no temporary file is left, not even an empty one.
TEST(SaveJsonAtomic, FullDiskFailsWithSystemTextAndLeavesNoTemporary) {
  TempFolder folder;
  const fs::path disk_folder = folder.path() / "disk";
  fs::create_directories(disk_folder);
  SmallDisk disk(disk_folder, 1 << 20);
  // Mounting needs rights that an ordinary account may lack, so the test is skipped there rather
  // than failed.
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small disk";
  const char* stores[] = {"designs.json", "telemetry.json", "catalog.json", "installed.json",
                          "godot-index.json"};
  // These saves happen while there is room, so that an old file exists to be kept intact later.
  for (const char* store : stores) {
    ASSERT_EQ(save_json_atomic(disk_folder / store, Json{{"old", true}}), std::nullopt);
  }
  disk.fill();
  for (const char* store : stores) {
    // Names the store in the message, since the loop checks five of them with the same lines.
    SCOPED_TRACE(store);
    const fs::path target = disk_folder / store;
    const auto error = save_json_atomic(target, Json{{"new", std::string(100, 'x')}});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "No space left on device");
    EXPECT_EQ(read_text(target), R"({"old":true})");
    EXPECT_FALSE(fs::exists(temporary_path_for(target)));
  }
  // Once space is free the same path saves normally, so the failed attempt left nothing behind
  // that blocks it.
  disk.make_room();
  EXPECT_EQ(save_json_atomic(disk_folder / "designs.json", Json{{"new", true}}), std::nullopt);
  EXPECT_EQ(read_text(disk_folder / "designs.json"), R"({"new":true})");
}

// The write step fails on a device that is always full, reached through the temporary's name.
TEST(SaveJsonAtomic, FailedWriteRemovesItsTemporary) {
  TempFolder folder;
  const fs::path target = folder.path() / "telemetry.json";
  write_text(target, R"({"old":true})");
  // On Linux /dev/full can be opened, but writing to it fails with "No space left on device". The
  // link therefore gets past the open step and fails in the write, without needing a mount.
  fs::create_symlink("/dev/full", temporary_path_for(target));
  const auto error = save_json_atomic(target, Json{{"new", true}});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "No space left on device");
  EXPECT_EQ(read_text(target), R"({"old":true})");
  // Looks at the link itself rather than at the device it points to, which exists regardless.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path_for(target))));
}

TEST(SaveJsonAtomic, ConcurrentSavesOfOnePathNeverInterleave) {
  TempFolder folder;
  const fs::path target = folder.path() / "designs.json";
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    // A writer saves an array holding 2000 copies of its own number, so a file mixed from two
    // saves would show two different numbers. The 160 saves compete for one target and one
    // temporary name. The number w is captured by value because the loop variable changes while
    // threads run.
    writers.emplace_back([&, w] {
      Json big = Json::array();
      for (int i = 0; i < 2000; ++i) big.push_back(w);
      for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(save_json_atomic(target, big), std::nullopt);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const auto value = read_json_file(target);
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->size(), 2000u);
  // Which writer finishes last is not fixed, so elements are compared with the first one and not
  // with a known number.
  for (const auto& element : *value) EXPECT_EQ(element, (*value)[0]);
}

// Read whole whatever size the file reports: empty, several read sizes long, or none at all (files
// under /proc report a size of 0).
TEST(ReadFileBytes, ReadsTheWholeFileWhateverSizeItReports) {
  TempFolder folder;
  // Three blocks of 65536 plus 17 bytes make 196,625, so the last read is a short one.
  std::string large(3 * 65536 + 17, '\0');
  // Because 7 is odd, the pattern runs through all 256 byte values before repeating, including NUL
  // and line ends. A lost or shifted piece would show up.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  for (const std::string& bytes : {std::string(), std::string("x"), large}) {
    write_text(folder.path() / "file", bytes);
    EXPECT_EQ(read_file_bytes(folder.path() / "file"), bytes) << bytes.size();
  }
  const auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status);
  // A reader that trusted the reported size of 0 would return nothing, and this line would be
  // missing.
  EXPECT_NE(status->find("\nVmRSS:"), std::string::npos);
  // An absent file gives an empty optional, which differs from the empty string read from an empty
  // file above.
  EXPECT_FALSE(read_file_bytes(folder.path() / "absent"));
}

TEST(ReadJsonFile, AbsentCases) {
  TempFolder folder;
  // Broken content and an absent file look the same to the caller: no value and no exception. The
  // 200 nested brackets are well-formed JSON and are refused purely for depth.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"trailing value", "{} {}"},
      {"trailing text", "{\"a\":1}x"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"not utf-8", "{\"a\":\"\xff\"}"},
      {"too deep", std::string(200, '[') + std::string(200, ']')},
      {"not json", "hello"},
  };
  for (const auto& c : cases) {
    const fs::path path = folder.path() / "case.json";
    write_text(path, c.bytes);
    EXPECT_FALSE(read_json_file(path).has_value()) << c.name;
  }
  EXPECT_FALSE(read_json_file(folder.path() / "missing.json").has_value());
  EXPECT_FALSE(read_json_file(folder.path()).has_value()) << "a folder";
}

TEST(ReadJsonFile, WhiteSpaceAroundOneValueIsRead) {
  TempFolder folder;
  const fs::path path = folder.path() / "ok.json";
  write_text(path, "\n  {\"a\": [1, 2.5, \"\xC3\xA9\"]}\r\n ");
  const auto value = read_json_file(path);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(dump_compact(*value), "{\"a\":[1,2.5,\"\xC3\xA9\"]}");
}

}  // namespace
}  // namespace tumblora
