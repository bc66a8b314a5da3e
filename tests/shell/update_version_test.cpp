// Version order, the release manifest and the endpoint's placeholders.
#include <gtest/gtest.h>

#include "support/json.hpp"
#include "updates/update_manifest.hpp"
#include "updates/update_settings.hpp"
#include "updates/version_order.hpp"

namespace tumblora {
namespace {

// Checks the parts an update decision is built from: how two version texts compare, which manifest
// bodies yield a release, and how the endpoint address is completed. The version and refusal tests
// run tables through one loop and name the failing input in the message. A parsed manifest carries
// either a release or an error text, and the tests look at both sides.
TEST(UpdateVersionOrder, OnlyAStrictlyNewerVersionIsNewer) {
  // Numbers compare by value, so 0.3.10 beats 0.3.9, and a build suffix such as +build.7 does not
  // make a version newer. A text that is no full version gives false on either side: "v0.4.0",
  // "0.4" and "00.4.0" as candidates, "not a version" as the running one.
  const struct {
    const char* candidate;
    const char* running;
    bool newer;
  } cases[] = {
      {"0.3.6", "0.3.5", true},
      {"0.4.0", "0.3.5", true},
      {"1.0.0", "0.99.99", true},
      {"0.3.10", "0.3.9", true},
      {"0.3.5", "0.3.5", false},
      {"0.3.4", "0.3.5", false},
      {"0.3.5+build.7", "0.3.5", false},
      {"0.3.5", "0.3.5-rc.1", true},
      {"0.3.5-rc.1", "0.3.5", false},
      {"0.3.5-rc.2", "0.3.5-rc.1", true},
      {"0.3.5-rc.10", "0.3.5-rc.9", true},
      {"0.3.5-rc.1", "0.3.5-beta.2", true},
      {"0.3.5-alpha.beta", "0.3.5-alpha.1", true},
      {"0.3.5-alpha.1", "0.3.5-alpha", true},
      {"0.3.5-alpha", "0.3.5-alpha.1", false},
      {"18446744073709551615.0.0", "0.3.5", true},
      {"v0.4.0", "0.3.5", false},
      {"0.4", "0.3.5", false},
      {"00.4.0", "0.3.5", false},
      {"0.4.0", "not a version", false},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(is_newer_version(item.candidate, item.running), item.newer)
        << item.candidate << " against " << item.running;
  }
}

TEST(UpdateManifest, ReadsTheRelease) {
  const auto parsed = parse_update_manifest(
      R"({"version":"0.4.0","url":"https://host/p.tar.gz","signature":"c2ln","notes":"n","pubDate":"d"})");
  // Stops the test here when parsing failed, since the lines below dereference the release.
  ASSERT_TRUE(parsed.release) << parsed.error;
  EXPECT_EQ(parsed.release->version, "0.4.0");
  EXPECT_EQ(parsed.release->url, "https://host/p.tar.gz");
  EXPECT_EQ(parsed.release->signature, "c2ln");
  EXPECT_EQ(parsed.release->notes, "n");
  EXPECT_EQ(parsed.release->pub_date, "d");

  // Notes may be left out and then read as an empty text, whereas a value of the wrong type is
  // refused in the test below.
  const auto minimal =
      parse_update_manifest(R"({"version":"0.4.0","url":"https://host/p","signature":"c2ln"})");
  ASSERT_TRUE(minimal.release) << minimal.error;
  EXPECT_EQ(minimal.release->notes, "");
}

TEST(UpdateManifest, RefusesMalformedManifests) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"", "the release manifest is not a JSON object"},
      {"[1]", "the release manifest is not a JSON object"},
      {"\xEF\xBB\xBF{}", "the release manifest is not a JSON object"},
      {R"({"url":"https://h/p","signature":"s"})", "the release manifest has no valid \"version\""},
      {R"({"version":"4","url":"https://h/p","signature":"s"})",
       "the release manifest has no valid \"version\""},
      {R"({"version":"0.4.0","signature":"s"})", "the release manifest has no valid \"url\""},
      {R"({"version":"0.4.0","url":"file:///etc/passwd","signature":"s"})",
       "the release manifest has no valid \"url\""},
      {R"({"version":"0.4.0","url":"https://","signature":"s"})",
       "the release manifest has no valid \"url\""},
      {R"({"version":"0.4.0","url":"http://h/p","signature":"s"})",
       "the release manifest has no valid \"url\""},
      {R"({"version":"0.4.0","url":"https://h/p"})", "the release manifest has no \"signature\""},
      {R"({"version":"0.4.0","url":"https://h/p","signature":""})",
       "the release manifest has no \"signature\""},
      {R"({"version":"0.4.0","url":"https://h/p","signature":"s","notes":5})",
       "the release manifest's \"notes\" is not a text"},
  };
  for (const auto& item : cases) {
    const auto parsed = parse_update_manifest(item.body);
    EXPECT_FALSE(parsed.release) << item.body;
    EXPECT_EQ(parsed.error, item.error) << item.body;
  }
}

TEST(UpdateSettings, EndpointPlaceholdersAreFilled) {
  EXPECT_EQ(resolve_update_endpoint("https://u.example/tumblora/latest/{{target}}-{{arch}}.json"),
            "https://u.example/tumblora/latest/linux-" + std::string(update_arch()) + ".json");
  // The built settings keep the placeholders unfilled; they are replaced only when the endpoint is
  // resolved.
  const auto settings = build_update_settings();
  EXPECT_TRUE(settings.endpoint.ends_with("/tumblora/latest/{{target}}-{{arch}}.json"));
}

}  // namespace
}  // namespace tumblora
