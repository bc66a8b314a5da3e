/*
 * Pins down three functions on design records: normalize_design_name tidies a name,
 * validate_design accepts or refuses a whole record, and migrate_design rewrites an old record
 * into the current shape. The checks are mainly tables whose rows hold an input and its exact
 * expected result. Names link the first two, since a record's name is accepted only if it is
 * already in normalized form. The last test joins the other two: an old record fails the rule
 * until it has been migrated.
 */
#include "designs/design_record.hpp"

#include <gtest/gtest.h>

namespace tumblora {
namespace {

// A name that is not a string normalizes to an empty one instead of failing. The cut to 40 comes
// after the spaces are joined: 38 x's, two spaces and yz become 38 x's, one space and y, which is
// exactly 40.
TEST(DesignName, WordsJoinedBySingleSpacesAndCut) {
  struct Case {
    Json name;
    std::string normalized;
  } cases[] = {
      {"   ", ""},
      {"  Blue   spinner  ", "Blue spinner"},
      {"\t\n a \r\v\f b \xC2\x85", "a b"},  // ASCII controls and NEL
      {"\xC2\xA0"
       "a\xE2\x80\x83"
       "b\xE3\x80\x80",
       "a b"},  // no-break, em and ideographic spaces
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a b c"},  // line and paragraph separators
      {"a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b"},  // zero-width space is not white space
      {std::string(45, 'x'), std::string(40, 'x')},
      {"  " + std::string(38, 'x') + "  yz", std::string(38, 'x') + " y"},
      {[] {
         // Each é takes two bytes, so this input is 90 bytes and the result 80: the limit of 40
         // counts characters, not bytes.
         std::string e;
         for (int i = 0; i < 45; ++i) e += "\xC3\xA9";
         return e;
       }(),
       [] {
         std::string e;
         for (int i = 0; i < 40; ++i) e += "\xC3\xA9";
         return e;
       }()},
      {"Straße", "Straße"},
      {42, ""},
      {nullptr, ""},
      {Json::array({"a"}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_design_name(c.name), c.normalized) << c.name.dump();
  }
}

// Each key here satisfies its rule, so a case that changes one key tests that key alone.
Json valid_record() {
  return Json::parse(
      R"({"created":1700000000000,"id":"0123456789abcdef",)"
      R"("look":{"colors":{"body":"#ff6a3d"},"options":{"arms":5},"rotation":[0,0,0,1]},)"
      R"("name":"Fast one","scale":1.2,"summary":["5 arms","custom colors"],"type":"spinner"})");
}

// Limits are tested from both sides: ids run from 8 to 32 lowercase letters or digits, names up to
// 40 characters, scales from 0.5 to 2.5, summaries up to 16 entries and images up to 270000
// characters with the prefix counted. For created the number's type matters, so 1700000000000.0 is
// refused while the integer -5 passes; scale takes integers and fractions alike.
TEST(DesignRule, EachKeyHoldsItsRule) {
  // The rule wants the start of the payload as well as the media type: the row that stops one
  // letter short of this PNG prefix is refused.
  const std::string png = "data:image/png;base64,iVBORw0KGgo";
  const std::string webp = "data:image/webp;base64,UklG";
  std::string accent_60;
  for (int i = 0; i < 60; ++i) accent_60 += "\xC3\xA9";
  struct Case {
    const char* key;
    Json value;  // a discarded value removes the key
    bool valid;
  } cases[] = {
      {"id", "abcdefg", false},
      {"id", "abcdefgh", true},
      {"id", std::string(32, 'z'), true},
      {"id", std::string(33, 'z'), false},
      {"id", "0123456789ABCDEF", false},
      {"id", "0123-456789", false},
      {"id", 12345678, false},
      {"id", Json(Json::value_t::discarded), false},
      {"name", "Fast  one", false},
      {"name", " Fast one", false},
      {"name", "", false},
      {"name", std::string(40, 'n'), true},
      {"name", std::string(41, 'n'), false},
      {"name", 5, false},
      {"type", "Spinner", false},
      {"type", "star--spinner", false},
      {"type", nullptr, false},
      {"scale", 3, false},
      {"scale", 0.5, true},
      {"scale", 2.5, true},
      {"scale", 1, true},
      {"scale", 0.49, false},
      {"scale", "1", false},
      {"scale", Json(Json::value_t::discarded), false},
      {"created", 1.5, false},
      {"created", 1700000000000.0, false},
      {"created", -5, true},
      {"created", Json::parse("9223372036854775807"), true},
      {"created", Json::parse("9223372036854775808"), false},
      {"created", Json(Json::value_t::discarded), false},
      {"summary", Json::array(), true},
      {"summary", Json(std::vector<std::string>(16, "x")), true},
      {"summary", Json(std::vector<std::string>(17, "x")), false},
      {"summary", Json::array({accent_60}), true},
      {"summary", Json::array({accent_60 + "x"}), false},
      {"summary", Json::array({1}), false},
      {"summary", "5 arms", false},
      {"image", png, true},
      {"image", png + "AAAA+/09==", true},
      {"image", webp + "AAAA", true},
      {"image", png + "AA=A", false},
      {"image", png + "AA-A", false},
      {"image", png + std::string(270000 - png.size(), 'A'), true},
      {"image", png + std::string(270001 - png.size(), 'A'), false},
      {"image", "data:image/jpeg;base64,/9j/", false},
      {"image", "data:image/png;base64,iVBORw0KGg", false},
      {"image", nullptr, false},
      {"look", Json::parse(R"({"colors":{},"options":{}})"), false},
      {"look", Json::parse(R"({"colors":{},"options":{},"rotation":[0,0,0,1],"turn":0})"), false},
      {"look", Json::parse(R"({"colors":{"body":null},"options":{},"rotation":[0,0,0,1]})"), false},
      {"look", Json::parse(R"({"colors":{},"options":{},"rotation":[0,0,0,1]})"), true},
      {"note", "extra keys are kept", true},
  };
  ASSERT_TRUE(validate_design(valid_record()));
  for (const auto& c : cases) {
    Json record = valid_record();
    if (c.value.is_discarded()) {
      record.erase(c.key);
    } else {
      record[c.key] = c.value;
    }
    EXPECT_EQ(validate_design(record), c.valid) << c.key << " = " << c.value.dump();
  }
  // A list holding a valid record is refused, and so is null; the argument must itself be the
  // record object.
  EXPECT_FALSE(validate_design(Json::array({valid_record()})));
  EXPECT_FALSE(validate_design(Json()));
}

// The record's own options win over the ones a retired type brings, and options or colours that
// are not an object count as empty there. For a turn, half the angle goes into the quaternion: 90
// gives y = -sin 45° = -0.7071 and w = cos 45° = 0.7071, and view is dropped along with turn. A
// turn that is not a number counts as 0, hence the -0.0.
TEST(DesignMigration, TurnsAndRetiredTypes) {
  struct Case {
    const char* record;
    const char* migrated;
  } cases[] = {
      // A retired type takes its replacement's options and colours beneath the record's own.
      {R"({"type":"star-spinner","look":{"options":{"arms":7},"colors":{},"rotation":[0,0,0,1]}})",
       R"({"look":{"colors":{"body":"#ffc93c","caps":"#ff6a3d"},"options":{"arms":7},)"
       R"("rotation":[0,0,0,1]},"type":"spinner"})"},
      {R"({"type":"mega-pop-it","look":{"options":{},"colors":{"row":"#000000"},"rotation":[0,0,0,1]}})",
       R"({"look":{"colors":{"row":"#000000"},"options":{"columns":6,"rows":6},"rotation":[0,0,0,1]},)"
       R"("type":"popit"})"},
      {R"({"type":"returning-slider","look":{"options":5,"colors":null,"rotation":[0,0,0,1]}})",
       R"({"look":{"colors":{},"options":{},"rotation":[0,0,0,1]},"type":"slider"})"},
      // A turn angle becomes the quaternion of a turn by minus that many degrees about y.
      {R"({"type":"spinner","look":{"options":{},"colors":{},"turn":90,"view":"front"}})",
       R"({"look":{"colors":{},"options":{},"rotation":[0.0,-0.7071067811865475,0.0,)"
       R"(0.7071067811865476]},"type":"spinner"})"},
      {R"({"type":"spinner","look":{"turn":"90"}})",
       R"({"look":{"rotation":[0.0,-0.0,0.0,1.0]},"type":"spinner"})"},
      {R"({"type":"spinner","look":{"turn":-360}})",
       R"({"look":{"rotation":[0.0,1.2246467991473532e-16,0.0,-1.0]},"type":"spinner"})"},
      // Both steps, in order.
      {R"({"type":"ball","look":{"options":{"size":2},"turn":180}})",
       R"({"look":{"colors":{},"options":{"size":2},"rotation":[0.0,-1.0,0.0,6.123233995736766e-17]},)"
       R"("type":"beach-ball"})"},
      // A null rotation skips the turn step; a missing or null look becomes the retired maps alone.
      {R"({"type":"spinner","look":{"rotation":null,"turn":90,"view":"x"}})",
       R"({"look":{"rotation":null,"turn":90,"view":"x"},"type":"spinner"})"},
      {R"({"type":"panic-key"})",
       R"({"look":{"colors":{"keycaps":"#e63946"},"options":{"columns":1,"rows":1,"switches":"clicky"}},)"
       R"("type":"clicker"})"},
      {R"({"type":"ball","look":null})",
       R"({"look":{"colors":{},"options":{}},"type":"beach-ball"})"},
      {R"({"type":"long-slider","look":[1,2]})", R"({"look":[1,2],"type":"slider"})"},
      // Nothing to do.
      {R"({"type":"Star-Spinner","look":{"rotation":[0,0,0,1]}})",
       R"({"look":{"rotation":[0,0,0,1]},"type":"Star-Spinner"})"},
      {R"({"type":"constructor","look":"x"})", R"({"look":"x","type":"constructor"})"},
      {R"([{"type":"ball"}])", R"([{"type":"ball"}])"},
      {R"("ball")", R"("ball")"},
  };
  // Comparing the dumped text also catches what an equality of numbers would hide, such as -0.0
  // against 0.0 or 0 against 0.0.
  for (const auto& c : cases) {
    EXPECT_EQ(dump_compact(migrate_design(Json::parse(c.record))), c.migrated) << c.record;
  }
}

TEST(DesignMigration, MigratedOldRecordPassesTheRule) {
  Json old = valid_record();
  old["type"] = "switch-panel";
  old["look"] =
      Json::parse(R"({"options":{"switches":6},"colors":{},"turn":45,"view":{"zoom":2}})");
  // The look has no rotation and carries turn and view, which the rule refuses; migration swaps
  // them for a rotation.
  EXPECT_FALSE(validate_design(old));
  const Json migrated = migrate_design(old);
  EXPECT_TRUE(validate_design(migrated));
  EXPECT_EQ(migrated["type"], "toggle");
  EXPECT_EQ(dump_compact(migrated["look"]["options"]), R"({"switches":6})");
}

}  // namespace
}  // namespace tumblora
