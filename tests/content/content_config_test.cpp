/*
 * Checks how a content configuration is read, validated and turned into a library. A file is read
 * leniently into optional JSON, `check_content_config` accepts or rejects it as a whole, and
 * `create_content` builds a library either way, marking it unconfigured on rejection. Test
 * configurations carry a generated signer's key, so the accepted key can be compared with the
 * signer's own.
 */
#include "content/content_config.hpp"

#include <gtest/gtest.h>

#include "content/content.hpp"
#include "content/content_fixtures.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

using testing::TestSigner;

TEST(ContentConfig, BaseUrlRules) {
  const TestSigner signer;
  struct Case {
    std::string_view base_url;
    // Empty means the URL must be rejected.
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"https://content.example.test", "https://content.example.test"},
      {"https://content.example.test/", "https://content.example.test"},
      {"https://content.example.test/toys//", "https://content.example.test/toys"},
      {"https://x", "https://x"},
      {"https://", std::nullopt},
      {"https:///", std::nullopt},
      {"https:////", std::nullopt},
      {"http://content.example.test", std::nullopt},
      {"HTTPS://content.example.test", std::nullopt},
      {"https://content.example.test/?v=1", std::nullopt},
      {"https://content.example.test/#top", std::nullopt},
      {"https://user@content.example.test", std::nullopt},
      {"https://content.example.test/a@b", std::nullopt},
      {"ftp://content.example.test", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto config = check_content_config(testing::test_content_config(signer, c.base_url));
    if (c.stored) {
      ASSERT_TRUE(config) << c.base_url;
      EXPECT_EQ(config->base_url, *c.stored);
      EXPECT_EQ(config->verifying_key, signer.public_key());
    } else {
      EXPECT_FALSE(config) << c.base_url;
    }
  }
}

TEST(ContentConfig, EveryOtherFaultLeavesItUnconfigured) {
  const TestSigner signer;
  const Json good = testing::test_content_config(signer);
  // Shows that the base is valid, so each rejection below is caused by its one change.
  ASSERT_TRUE(check_content_config(good));

  Json without_key = good;
  without_key.erase("publicKey");
  Json without_url = good;
  without_url.erase("baseUrl");
  Json numeric_url = good;
  numeric_url["baseUrl"] = 5;
  Json key_not_text = good;
  key_not_text["publicKey"] = Json::array();
  Json bad_key = good;
  // The PEM frame is intact, but four base64 characters carry only three bytes, too few for a
  // public key.
  bad_key["publicKey"] = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
  Json extra = good;
  extra["other"] = true;

  EXPECT_FALSE(check_content_config(std::nullopt));
  // A valid object inside an array is not unwrapped; the top level itself must be the object.
  EXPECT_FALSE(check_content_config(Json::array({good})));
  EXPECT_FALSE(check_content_config(Json("https://content.example.test")));
  EXPECT_FALSE(check_content_config(without_key));
  EXPECT_FALSE(check_content_config(without_url));
  EXPECT_FALSE(check_content_config(numeric_url));
  EXPECT_FALSE(check_content_config(key_not_text));
  EXPECT_FALSE(check_content_config(bad_key));
  EXPECT_TRUE(check_content_config(extra));  // other keys are ignored
}

TEST(ContentConfig, ReadsTheFileLeniently) {
  testing::TempFolder folder;
  const auto file = folder.path() / "content-config.json";
  EXPECT_EQ(read_content_config(file), std::nullopt);
  testing::write_text(file, "{\"baseUrl\":");
  // Broken JSON gives the same empty result as the missing file above, and the check then treats
  // both as unconfigured.
  EXPECT_EQ(read_content_config(file), std::nullopt);
  const TestSigner signer;
  testing::write_text(file, dump_compact(testing::test_content_config(signer)));
  EXPECT_TRUE(check_content_config(read_content_config(file)));
}

TEST(ContentConfig, TheShippedFileIsAValidConfiguration) {
  // Built from the source directory, so the test does not depend on where it is run from.
  const auto shipped = read_content_config(std::filesystem::path(TUMBLORA_SOURCE_DIR) /
                                           "resources" / "content-config.json");
  const auto config = check_content_config(shipped);
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->base_url.starts_with("https://"));
}

TEST(CreateContent, ConfiguredAndUnconfiguredLibraries) {
  const TestSigner signer;
  int calls = 0;
  auto count = [&calls](const Json&) { ++calls; };

  const auto configured = create_content(
      "/tmp/content", testing::test_content_config(signer, "https://c.test//"), "0.3.5", count);
  EXPECT_TRUE(configured->configured);
  EXPECT_EQ(configured->base_url, "https://c.test");
  EXPECT_EQ(configured->verifying_key, signer.public_key());
  EXPECT_EQ(configured->content_dir, "/tmp/content");
  EXPECT_EQ(configured->app_version, (Version{0, 3, 5}));
  {
    std::lock_guard guard(configured->lock);
    const ContentState& state = configured->state;
    // A valid configuration does not change the initial status; "unconfigured" stays until
    // something such as a refresh sets another.
    EXPECT_EQ(state.status, "unconfigured");
    // Before any fetch the library holds an empty catalog with release 1, not null, so readers can
    // use its keys at once.
    EXPECT_EQ(dump_compact(state.catalog), R"({"release":1,"schemaVersion":2,"toys":[]})");
    EXPECT_FALSE(state.envelope);
    EXPECT_FALSE(state.catalog_error);
    EXPECT_TRUE(state.installed.empty() && state.errors.empty() && state.downloads.empty() &&
                state.images.empty());
  }
  configured->on_change(Json::object());
  // The count of exactly one also shows that `create_content` did not call the callback itself.
  EXPECT_EQ(calls, 1);

  // A key of another algorithm drops the base URL as well.
  Json foreign = testing::test_content_config(signer);
  // This key is well-formed PEM, unlike the short one above, so the rejection rests on its
  // algorithm. The URL next to it is valid and is dropped all the same.
  foreign["publicKey"] =
      "-----BEGIN PUBLIC "
      "KEY-----\nMCowBQYDK2VuAyEAsVrBLN2qbQJrnJ2iGEwsdfr51IQ+QdarND4HXv6EKnQ=\n-----END PUBLIC "
      "KEY-----\n";
  const auto unconfigured = create_content("/tmp/content", foreign, "1.2", count);
  EXPECT_FALSE(unconfigured->configured);
  EXPECT_EQ(unconfigured->base_url, std::nullopt);
  // "1.2" lacks a patch number and does not parse, which leaves the version at 0.0.0 and not
  // 1.2.0.
  EXPECT_EQ(unconfigured->app_version, (Version{0, 0, 0}));

  EXPECT_FALSE(create_content("/tmp/content", std::nullopt, "0.3.5", count)->configured);
}

TEST(DownloadEntry, StartsDownloadingWithItsOwnCancelFlag) {
  DownloadEntry a;
  DownloadEntry b;
  EXPECT_EQ(a.phase, "downloading");
  EXPECT_EQ(a.progress, 0.0);
  // Copying the handle shares the flag, which is how a running task sees a cancel made through the
  // entry. Each new entry gets a flag of its own, so cancelling one download leaves the others
  // running.
  auto task_side = a.cancel;
  a.cancel->store(true);
  EXPECT_TRUE(task_side->load());
  EXPECT_FALSE(b.cancel->load());
}

}  // namespace
}  // namespace tumblora
