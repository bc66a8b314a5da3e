// Removing installed toys: the refusals, which files go, and the rewritten install index.
#include "content/toy_removal.hpp"

#include <gtest/gtest.h>

#include "content/builtin_catalog.hpp"
#include "content/content_quick_commands.hpp"
#include "content/install_index.hpp"
#include "content/library_fixtures.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFolder;
using testing::sample_manifest;
using testing::TestSigner;

class ToyRemoval : public ::testing::Test {
 protected:
  void install(const Json& manifest) { testing::mark_installed(content(), envelope, manifest); }
  Content& content() { return library.content(); }
  // Reads what was saved on disk, not the state in memory. Text that does not parse gives an empty
  // list, just as an empty array does.
  std::vector<std::string> installed_ids() {
    std::vector<std::string> ids;
    for (const Json& record :
         parse_json_limited(testing::read_text(dir() / "installed.json")).value_or(Json::array())) {
      ids.push_back(record["id"]);
    }
    return ids;
  }
  const fs::path& dir() { return library.dir(); }

  // Members are initialised in this order: the library takes the signer's address and the envelope
  // calls it, so the signer has to stay first.
  const TestSigner signer;
  LibraryFolder library{&signer};
  const Json envelope = signer.envelope(testing::catalog_of(Json::array()));
  const Json twin_a = sample_manifest("twin-a", 1);
  const Json twin_b = sample_manifest("twin-b", 1);  // the same model and preview as twin-a
  const Json solo = sample_manifest("solo", 2);
};

TEST_F(ToyRemoval, RefusalsChangeNothing) {
  install(solo);
  {
    std::lock_guard guard(content().lock);
    content().state.downloads["solo"] = DownloadEntry{};
  }
  struct Case {
    std::string id;
    std::string_view refusal;
  };
  // Solo is both installed and downloading here, and the expected text shows that the running
  // download decides the refusal.
  const Case cases[] = {{"solo", "This toy is still downloading."},
                        {"never", "This toy isn't downloaded."},
                        {"spinner", "This toy isn't downloaded."}};
  for (const auto& c : cases) {
    // The result holds a text when the removal is refused and is empty when it is done, which is
    // why successful removals are checked with ASSERT_FALSE.
    const auto refusal = remove_toy(content(), c.id);
    ASSERT_TRUE(refusal) << c.id;
    EXPECT_EQ(*refusal, c.refusal);
    EXPECT_EQ(dump_compact(removal_reply(refusal)),
              R"({"error":")" + std::string(c.refusal) + R"(","ok":false})");
  }
  EXPECT_TRUE(toy_available(content(), "solo"));
  EXPECT_FALSE(fs::exists(dir() / "installed.json"));
  EXPECT_FALSE(fs::exists(dir() / "godot-index.json"));
  EXPECT_EQ(library.snapshots().count(), 0u);
}

TEST_F(ToyRemoval, ASharedModelStaysUntilItsLastToyGoes) {
  library.put_sample_files(1);
  library.put_sample_files(2);
  install(twin_a);
  install(twin_b);
  install(solo);
  {
    std::lock_guard guard(content().lock);
    // An error left on twin-b before its removal: removing the toy has to leave this entry in
    // place, which is checked further down.
    content().state.errors["twin-b"] = "Invalid GLB model";
  }
  const fs::path shared_model = library.file_of(twin_a["files"]["model"]);
  const fs::path shared_preview = library.file_of(twin_a["files"]["preview"]);

  ASSERT_FALSE(remove_toy(content(), "twin-a"));
  EXPECT_EQ(dump_compact(removal_reply(std::nullopt)), R"({"ok":true})");
  EXPECT_TRUE(fs::exists(shared_model));
  // Twin-b was installed before solo yet is listed after it, so the saved records do not follow
  // the order of installation.
  EXPECT_EQ(installed_ids(), (std::vector<std::string>{"solo", "twin-b"}));
  EXPECT_FALSE(toy_available(content(), "twin-a"));
  ASSERT_EQ(library.snapshots().count(), 1u);
  const Json published = library.snapshots().last();
  for (const Json& entry : published["toys"]) EXPECT_NE(entry["id"], "twin-a");

  ASSERT_FALSE(remove_toy(content(), "twin-b"));
  EXPECT_FALSE(fs::exists(shared_model));
  EXPECT_TRUE(fs::exists(shared_preview));  // images are never deleted
  EXPECT_TRUE(fs::exists(library.file_of(solo["files"]["model"])));
  EXPECT_EQ(installed_ids(), (std::vector<std::string>{"solo"}));
  const Json index = parse_json_limited(testing::read_text(dir() / "godot-index.json")).value();
  ASSERT_EQ(index["toys"].size(), 1u);
  EXPECT_EQ(index["toys"][0]["id"], "solo");
  {
    std::lock_guard guard(content().lock);
    EXPECT_EQ(content().state.errors.at("twin-b"), "Invalid GLB model");
    EXPECT_TRUE(content().state.images.empty());
  }
  // One snapshot for each removal that went through: 1 after twin-a, 2 after twin-b.
  EXPECT_EQ(library.snapshots().count(), 2u);

  EXPECT_EQ(remove_toy(content(), "twin-b"), std::string(kToyNotDownloaded));
}

TEST_F(ToyRemoval, AModelADownloadInstallsIsKept) {
  library.put_sample_files(2);
  install(solo);
  DownloadEntry running;
  // The entry holds the bare file name, and it is the name of solo's model, so two toys with
  // different ids meet on one file.
  running.model_file = testing::file_name_of(solo["files"]["model"]);
  {
    std::lock_guard guard(content().lock);
    content().state.downloads["solo-deluxe"] = running;
  }
  ASSERT_FALSE(remove_toy(content(), "solo"));
  EXPECT_TRUE(fs::exists(library.file_of(solo["files"]["model"])));
  EXPECT_EQ(installed_ids(), std::vector<std::string>{});

  std::lock_guard guard(content().lock);
  EXPECT_TRUE(model_file_needed(content().state, running.model_file));
  content().state.downloads.clear();
  // Solo is no longer installed, so the download was the last thing that needed the file; with its
  // entry cleared nothing does.
  EXPECT_FALSE(model_file_needed(content().state, running.model_file));
}

}  // namespace
}  // namespace tumblora
