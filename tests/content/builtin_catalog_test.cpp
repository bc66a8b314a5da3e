/*
 * Pins the catalog built into the program and the rules for which toy ids count as usable. The
 * first two tests compare fixed data with literal lists, so a deliberate catalog change has to be
 * made here too. The last one builds an unconfigured library and edits its installed toys
 * directly, without any download.
 */
#include "content/builtin_catalog.hpp"

#include <gtest/gtest.h>

#include "content/content.hpp"
#include "content/content_fixtures.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

TEST(BuiltinCatalog, EmbedsTheGeneratedDocument) {
  const std::string source_copy = testing::read_text(std::filesystem::path(TUMBLORA_SOURCE_DIR) /
                                                     "src/content/builtin_catalog.json");
  // The whole text is compared, so even a whitespace change in the JSON file fails until the
  // embedded copy matches again.
  EXPECT_EQ(builtin_catalog_text(), source_copy);

  const auto catalog = parse_json_limited(builtin_catalog_text());
  ASSERT_TRUE(catalog);
  EXPECT_EQ((*catalog)["schemaVersion"], 2);
  std::vector<std::string> families;
  for (const Json& family : (*catalog)["families"]) families.push_back(family["id"]);
  // Vectors are compared, so the order of the families is fixed as well as their names; the same
  // holds for the toys below.
  EXPECT_EQ(families, (std::vector<std::string>{"spinners", "clickers", "knobs", "dials", "toggles",
                                                "sliders", "pop-its", "balls", "dice"}));
  std::vector<std::string> toys;
  for (const Json& toy : (*catalog)["toys"]) {
    toys.push_back(toy["id"]);
    EXPECT_EQ(toy["model"], "res://assets/toys/" + toy["family"].get<std::string>() + "/" +
                                toy["id"].get<std::string>() + "/model.glb");
  }
  EXPECT_EQ(toys, (std::vector<std::string>{"spinner", "clicker", "knob", "toggle", "popit"}));
}

TEST(BuiltinCatalog, ReservedIdsAreBuiltInAndRetiredIds) {
  // Five ids belong to current toys and nine do not. "ball" is among the nine, so being reserved
  // does not make a toy available, as the next test shows.
  EXPECT_EQ(
      reserved_toy_ids(),
      (std::set<std::string>{"spinner", "clicker", "knob", "toggle", "popit", "ball",
                             "star-spinner", "macro-pad", "panic-key", "mega-pop-it", "mini-pop-it",
                             "switch-panel", "long-slider", "returning-slider"}));
}

TEST(ToyAvailable, BuiltInAlwaysRetiredAndOthersOnlyWhenInstalled) {
  const auto content =
      create_content("/tmp/unused-content", std::nullopt, "0.3.5", [](const Json&) {});
  for (const char* type : {"spinner", "clicker", "knob", "toggle", "popit"}) {
    EXPECT_TRUE(toy_available(*content, type)) << type;
  }
  for (const char* type : {"star-spinner", "ball", "beach-ball", "comet", "slider"}) {
    EXPECT_FALSE(toy_available(*content, type)) << type;
  }
  {
    // The guard's block ends before `toy_available` is called again, so this thread does not hold
    // the lock during that call.
    std::lock_guard guard(content->lock);
    content->state.installed["ball"] = InstalledToy{Json{{"id", "ball"}}, Json::object()};
    content->state.installed["comet"] = InstalledToy{Json{{"id", "comet"}}, Json::object()};
  }
  EXPECT_TRUE(toy_available(*content, "ball"));
  EXPECT_TRUE(toy_available(*content, "comet"));
  EXPECT_FALSE(toy_available(*content, "beach-ball"));  // the replacement does not count
  EXPECT_FALSE(toy_available(*content, "star-spinner"));
  {
    std::lock_guard guard(content->lock);
    // Availability follows the current installed map: once the entry is gone the toy is
    // unavailable again.
    content->state.installed.erase("comet");
  }
  EXPECT_FALSE(toy_available(*content, "comet"));
}

}  // namespace
}  // namespace tumblora
