/*
 * Feeds hand-written JSON to the three functions that describe how a toy differs from its
 * defaults. design_summary turns the differences into short texts, look_from_toy reduces a toy to
 * a record of them, and look_customized judges whether a record of that shape amounts to a change.
 * Whole texts are compared, so order, number form and letter case all matter. Malformed input is
 * expected to give a fallback, not an error.
 */
#include "designs/looks.hpp"

#include <gtest/gtest.h>

namespace tumblora {
namespace {

Json toy_with_option(const char* option) {
  return Json{{"options", Json::array({Json::parse(option)})}};
}

// Values are compared strictly: 1.0 against a default of 1 counts as changed, though it prints as
// 1. Numbers print without an exponent, followed by the unit and the lower-cased label; the int
// kind drops the unit. A choice shows the label whose id strictly equals the value, so 3 does not
// match id 3.0 and falls back to the value's own JSON text, lower-cased.
TEST(SummaryTexts, OneTextPerChangedOption) {
  struct Case {
    const char* option;
    const char* text;
  } cases[] = {
      {R"({"kind":"range","label":"Length","unit":"%","value":135,"default":100})", "135% length"},
      {R"({"kind":"range","label":"Length","unit":"%","value":62.5,"default":100})",
       "62.5% length"},
      {R"({"kind":"range","label":"Length","value":1.0,"default":1})", "1 length"},
      {R"({"kind":"int","label":"Arms","unit":"%","value":5,"default":3})", "5 arms"},
      {R"({"kind":"range","label":"Pitch","unit":"Hz","value":-2.5,"default":0})", "-2.5Hz pitch"},
      {R"({"kind":"range","label":"Gap","unit":"mm","value":0.0000001,"default":0})",
       "0.0000001mm gap"},
      {R"({"kind":"range","label":"Spin","value":1e21,"default":0})",
       "1000000000000000000000 spin"},
      {R"({"kind":"range","label":"Spin","value":-0.0,"default":0})", "0 spin"},
      {R"({"kind":"range","label":"ÄRMS","unit":7,"value":"x","default":0})", " ärms"},
      {R"({"kind":"range","unit":"%","value":"wide","default":"narrow"})", "% "},
      {R"({"label":"Size","value":2,"default":1})", "2 size"},
      {R"({"kind":"choice","label":"Switches","value":"clicky","default":"linear",)"
       R"("choices":[{"id":"linear","label":"Linear"},{"id":"clicky","label":"Clicky"}]})",
       "clicky"},
      {R"({"kind":"choice","value":"linear","default":"x","choices":[{"id":"clicky","label":"C"}]})",
       "\"linear\""},
      {R"({"kind":"choice","value":"Tactile","default":"x"})", "\"tactile\""},
      {R"({"kind":"choice","value":3,"default":2,"choices":[{"id":3,"label":7}]})", "3"},
      {R"({"kind":"choice","value":3,"default":2,"choices":[{"id":3.0,"label":"Three"}]})", "3"},
      {R"({"kind":"choice","value":2.0,"default":2,"choices":[{"id":2.0,"label":"ΟΔΟΣ"}]})",
       "οδος"},
  };
  for (const auto& c : cases) {
    const auto texts = design_summary(toy_with_option(c.option));
    // Fatal, because texts[0] below needs an element.
    ASSERT_EQ(texts.size(), 1u) << c.option;
    EXPECT_EQ(texts[0], c.text) << c.option;
  }
}

// An option with neither value nor default counts as unchanged.
TEST(SummaryTexts, UnchangedOptionsAndOddEntriesGiveNothing) {
  for (const char* option : {R"({"kind":"range","label":"Length","value":100,"default":100})",
                             R"({"kind":"choice","value":"a","default":"a"})", R"("text")", "7",
                             R"({"label":"No value or default"})"}) {
    EXPECT_TRUE(design_summary(toy_with_option(option)).empty()) << option;
  }
  EXPECT_TRUE(design_summary(Json{{"options", {{"id", "x"}}}}).empty());
  EXPECT_TRUE(design_summary(Json("toy")).empty());
}

TEST(SummaryTexts, ColorsAndTurnFollowTheOptionsInOrder) {
  // Option b equals its default and adds no text. A fourth component of 0.9999 is a turn of about
  // 1.6 degrees (twice its arc cosine), enough for "turned".
  const Json toy = Json::parse(R"({
    "options": [{"id":"a","label":"A","value":2,"default":1},{"id":"b","label":"B","value":1,"default":1},
                {"id":"c","kind":"choice","value":"y","default":"x","choices":[{"id":"y","label":"Why"}]}],
    "colors": [{"id":"body","value":"#000000","default":"#ffffff"}],
    "rotation": [0, 0.0141, 0, 0.9999]})");
  EXPECT_EQ(design_summary(toy),
            (std::vector<std::string>{"2 a", "why", "custom colors", "turned"}));

  // Equal labels are not merged and a long list is not cut short.
  Json seventeen = Json::array();
  for (int i = 0; i < 17; ++i) {
    seventeen.push_back(
        {{"id", "o" + std::to_string(i)}, {"label", "L"}, {"value", i + 1}, {"default", 0}});
  }
  EXPECT_EQ(design_summary(Json{{"options", seventeen}}).size(), 17u);
}

TEST(LookFromToy, KeepsChangedOptionsAndLowerCasedColors) {
  // A repeated id keeps its last value, and a missing or non-text id becomes the empty key. Colors
  // are lower-cased before comparing, so body drops out. A null counts as empty text: trim differs
  // from its default, while glow, whose default is not text either, does not.
  const Json toy = Json::parse(R"({
    "options": [
      {"id":"arms","value":1.0,"default":1},
      {"id":"rows","value":4,"default":4},
      {"id":"mode","value":"fast","default":"slow"},
      {"id":"mode","value":"faster","default":"slow"},
      {"id":7,"value":3,"default":2},
      "not an entry"],
    "colors": [
      {"id":"body","value":"#FFC93C","default":"#ffc93c"},
      {"id":"caps","value":"#FF6A3D","default":"#ffc93c"},
      {"id":"trim","value":null,"default":"#ffffff"},
      {"id":"glow","value":null,"default":7},
      {"id":"sign","value":"ΟΔΟΣ İ","default":"#ffffff"},
      {"value":"#ABCDEF","default":"#abcdee"}],
    "rotation": [0, 0, 0, 1]})");
  // Keys come out sorted. The escaped bytes are the combining dot that lower-casing İ leaves after
  // the i; raw strings take no escapes, hence the split.
  EXPECT_EQ(dump_compact(look_from_toy(toy)),
            R"({"colors":{"":"#abcdef","caps":"#ff6a3d","sign":"οδος i)"
            "\xCC\x87"
            R"(","trim":""},)"
            R"("options":{"":3,"arms":1.0,"mode":"faster"},"rotation":[0,0,0,1]})");
}

TEST(LookFromToy, InvalidRotationBecomesIdentity) {
  for (const char* rotation : {"null", "[0,0,0]", "[0,0,0,0]", "[0,0,2.5,1]", R"([0,0,0,"1"])"}) {
    // Options and colors of the wrong type become empty objects.
    const Json toy = {{"rotation", Json::parse(rotation)}, {"options", "x"}, {"colors", 5}};
    EXPECT_EQ(dump_compact(look_from_toy(toy)),
              R"({"colors":{},"options":{},"rotation":[0.0,0.0,0.0,1.0]})")
        << rotation;
  }
  EXPECT_EQ(dump_compact(look_from_toy(Json())),
            R"({"colors":{},"options":{},"rotation":[0.0,0.0,0.0,1.0]})");
}

// An entry in colors or options is enough, provided they are objects. Otherwise the fourth
// rotation component decides, even with the first three at zero: 0.99995 (about 1.1 degrees)
// counts as turned, 0.99999 (about 0.5) does not. A fifth element does no harm, while a missing or
// text fourth one means not turned.
TEST(LookCustomized, FirstRuleThatApplies) {
  struct Case {
    const char* look;
    bool customized;
  } cases[] = {
      {R"({"colors":{},"options":{},"rotation":[0,0,0,1]})", false},
      {R"({"colors":{"body":"#000000"},"options":{},"rotation":[0,0,0,1]})", true},
      {R"({"colors":{},"options":{"arms":5},"rotation":[0,0,0,1]})", true},
      {R"({"colors":{},"options":{},"rotation":[0,0.0141,0,0.9999]})", true},
      {R"({"colors":{},"options":{},"rotation":[0,0.0045,0,0.99999]})", false},
      {R"({"colors":{},"options":{},"rotation":[0,0,0,-0.9999]})", true},
      {R"({"colors":{},"options":{},"rotation":[0,0,0,0.99995]})", true},
      {R"({"colors":{},"options":{},"rotation":[0,0,0,0.5,9]})", true},
      {R"({"colors":{},"options":{},"rotation":[0,0,0.5]})", false},
      {R"({"colors":{},"options":{},"rotation":[0,0,0,"0.5"]})", false},
      {R"({"colors":[1],"options":"x"})", false},
      {R"(null)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(look_customized(Json::parse(c.look)), c.customized) << c.look;
  }
}

}  // namespace
}  // namespace tumblora
