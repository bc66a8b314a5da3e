/*
 * Checks how three-part version text is parsed and whether a toy's JSON description is supported
 * by a given app version. Both tests walk a table and print the input of a failing row. They share
 * one rule: a toy's "minApp" text counts as a limit when it parses as a version.
 */
#include "content/version.hpp"

#include <gtest/gtest.h>

#include "content/signed_catalog.hpp"

namespace tumblora {
namespace {

TEST(ParseVersion, Table) {
  struct Case {
    std::string_view text;
    std::optional<Version> version;
  };
  // Each part must fit 64 bits: 18446744073709551615 equals UINT64_MAX and passes, while one more
  // gives nullopt instead of wrapping to 0. Leading zeros and a single plus sign are read.
  const Case cases[] = {
      {"0.3.5", Version{0, 3, 5}},
      {"1.10.0", Version{1, 10, 0}},
      {"007.0.01", Version{7, 0, 1}},
      {"+1.+2.+3", Version{1, 2, 3}},
      {"18446744073709551615.0.0", Version{UINT64_MAX, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.", std::nullopt},
      {".1.2", std::nullopt},
      {"1..2", std::nullopt},
      {"", std::nullopt},
      {"+.1.2", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"v1.2.3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version(c.text), c.version) << c.text;
  }
}

TEST(ToySupported, BehaviourAndMinimumVersion) {
  const Version app{1, 9, 9};
  struct Case {
    Json toy;
    bool supported;
  };
  // Parts compare as numbers: app 1.9.9 is older than 1.10.0, though "9" sorts after "1" as text.
  const Case cases[] = {
      {{{"behavior", "spinner"}}, true},
      {{{"behavior", "dice"}}, true},
      {{{"behavior", "spinners"}}, false},
      {{{"behavior", 5}}, false},
      {Json::object(), false},
      {{{"behavior", "ball"}, {"minApp", "1.9.9"}}, true},
      {{{"behavior", "ball"}, {"minApp", "1.10.0"}}, false},
      {{{"behavior", "ball"}, {"minApp", "1.9.10"}}, false},
      {{{"behavior", "ball"}, {"minApp", "2.0.0"}}, false},
      {{{"behavior", "ball"}, {"minApp", "0.99.99"}}, true},
      {{{"behavior", "ball"}, {"minApp", "1.9"}}, true},  // unparsable: no limit
      {{{"behavior", "ball"}, {"minApp", 3}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toy_supported(app, c.toy), c.supported) << dump_compact(c.toy);
  }
  // The limit is inclusive, so an app equal to minApp qualifies.
  EXPECT_TRUE(toy_supported(Version{1, 10, 0}, Json{{"behavior", "ball"}, {"minApp", "1.10.0"}}));
  EXPECT_FALSE(toy_supported(Version{0, 0, 0}, Json{{"behavior", "ball"}, {"minApp", "0.0.1"}}));
}

}  // namespace
}  // namespace tumblora
