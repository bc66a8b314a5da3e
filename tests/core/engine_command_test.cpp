/*
 * Pins down which JSON commands the validator accepts. Tables of literal command texts go through
 * one shared runner, grouped by what they probe: the outer shape, ids, numbers, names, colour and
 * option maps, rotations and looks. Values that are awkward to write out, such as a 65-letter type
 * or a 17-entry map, are built in code and passed to the validator directly. Many rows come in
 * pairs that differ in one detail, so the pair marks where a limit lies.
 */
#include "protocol/engine_command.hpp"

#include <gtest/gtest.h>

namespace tumblora {
namespace {

// The command has to be well-formed JSON, because Json::parse throws on broken text and the
// remaining rows would not run. Rejected rows are therefore wrong in content, not in syntax.
struct Case {
  const char* command;
  bool accepted;
};

// Uses EXPECT so that one wrong row does not hide the others. The command is printed because
// failures from different tables all report the same source position.
void expect_table(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(validate_engine_command(Json::parse(c.command)), c.accepted) << c.command;
  }
}

TEST(ValidateEngineCommand, ShapeAndKinds) {
  // Unknown or surplus keys make a command invalid, not just missing ones: "undo" takes no id, and
  // "ID" beside a correct "id" is refused. Kinds match by exact case.
  expect_table({
      {R"([])", false},
      {R"("undo")", false},
      {R"({})", false},
      {R"({"kind":1})", false},
      {R"({"kind":"Undo"})", false},
      {R"({"kind":"jump"})", false},
      {R"({"kind":"register_content","definition":{}})", false},
      {R"({"kind":"undo"})", true},
      {R"({"kind":"clear"})", true},
      {R"({"kind":"state"})", true},
      {R"({"kind":"quit"})", true},
      {R"({"kind":"undo","id":"1"})", false},
      {R"({"kind":"state","requestId":"1"})", false},
      {R"({"kind":"reveal","id":"1","ID":"1"})", false},
  });
}

TEST(ValidateEngineCommand, ToyIds) {
  // An id is a string of 1 to 24 decimal digits: the 24-digit row passes and the 25-digit row
  // fails. Such ids can exceed 64 bits and may start with zeros, so they must be handled as text.
  expect_table({
      {R"({"kind":"reveal","id":"0"})", true},
      {R"({"kind":"reveal","id":"000123"})", true},
      {R"({"kind":"reveal","id":"123456789012345678901234"})", true},
      {R"({"kind":"reveal","id":"1234567890123456789012345"})", false},
      {R"({"kind":"reveal","id":""})", false},
      {R"({"kind":"reveal","id":12})", false},
      {R"({"kind":"reveal","id":"1a"})", false},
      {R"({"kind":"reveal","id":"-1"})", false},
      {R"({"kind":"remove"})", false},
      {R"({"kind":"duplicate","id":"7"})", true},
      {R"({"kind":"duplicate","id":null})", false},
  });
}

TEST(ValidateEngineCommand, NumbersAndBooleans) {
  // Both ends of a range belong to it: scale passes at 0.5 and 2.5 and fails at 0.49 and 2.51, and
  // volume passes at 0 and 1. Whole numbers count as numbers here, but a flag must be a JSON
  // boolean, so 0, 1 and "true" are refused.
  expect_table({
      {R"({"kind":"size","id":"1","scale":0.5})", true},
      {R"({"kind":"size","id":"1","scale":2.5})", true},
      {R"({"kind":"size","id":"1","scale":1})", true},
      {R"({"kind":"size","id":"1","scale":0.49})", false},
      {R"({"kind":"size","id":"1","scale":2.51})", false},
      {R"({"kind":"size","id":"1","scale":"1"})", false},
      {R"({"kind":"audio","id":"1","volume":0,"sound":true})", true},
      {R"({"kind":"audio","id":"1","volume":1,"sound":false})", true},
      {R"({"kind":"audio","id":"1","volume":1.01,"sound":false})", false},
      {R"({"kind":"audio","id":"1","volume":0.5,"sound":1})", false},
      {R"({"kind":"audio","id":"1","volume":0.5})", false},
      {R"({"kind":"master","enabled":true,"volume":0.3})", true},
      {R"({"kind":"master","enabled":"true","volume":0.3})", false},
      {R"({"kind":"bump","enabled":false})", true},
      {R"({"kind":"gravity","enabled":0})", false},
      {R"({"kind":"hide_all","hidden":true})", true},
      {R"({"kind":"hide_all"})", false},
      {R"({"kind":"visibility","id":"3","hidden":false})", true},
      {R"({"kind":"visibility","id":"3","hidden":null})", false},
  });
}

TEST(ValidateEngineCommand, TypesAndActions) {
  const std::string type64(64, 'a');
  const std::string type65(65, 'a');
  // Types and actions follow different alphabets. A type is lowercase words or digits joined by
  // single hyphens, so a leading, trailing or doubled hyphen fails. An action takes underscores
  // but neither hyphens nor digits. The last two rows differ by one letter and mark the longest
  // accepted action.
  expect_table({
      {R"({"kind":"add","type":"fidget-spinner-2","scale":1,"volume":0.5,"sound":true})", true},
      {R"({"kind":"add","type":"Spinner","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"-spinner","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"spinner-","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"spin--ner","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"spin_ner","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"","scale":1,"volume":0.5,"sound":true})", false},
      {R"({"kind":"add","type":"knob","scale":1,"volume":0.5})", false},
      {R"({"kind":"action","id":"1","action":"pop_all"})", true},
      {R"({"kind":"action","id":"1","action":"pop2"})", false},
      {R"({"kind":"action","id":"1","action":"pop-all"})", false},
      {R"({"kind":"action","id":"1","action":""})", false},
      {R"({"kind":"action","id":"1","action":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", true},
      {R"({"kind":"action","id":"1","action":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", false},
  });
  // The same command is sent with 64 and then 65 letters. Its other fields are valid, so the
  // type's length alone decides the answer.
  EXPECT_TRUE(validate_engine_command(
      Json{{"kind", "add"}, {"type", type64}, {"scale", 1}, {"volume", 0}, {"sound", false}}));
  EXPECT_FALSE(validate_engine_command(
      Json{{"kind", "add"}, {"type", type65}, {"scale", 1}, {"volume", 0}, {"sound", false}}));
}

TEST(ValidateEngineCommand, ColoursAndOptions) {
  // A colour is "#" plus six hex digits in either case, or null. The "colors" and "options"
  // commands need at least one entry, while "preset" accepts empty maps but must carry both.
  // Option values are numbers from -1000 to 1000, lowercase text or null; booleans are refused.
  expect_table({
      {R"({"kind":"colors","id":"1","colors":{"body":"#A0b1C2"}})", true},
      {R"({"kind":"colors","id":"1","colors":{"body":null}})", true},
      {R"({"kind":"colors","id":"1","colors":{}})", false},
      {R"({"kind":"colors","id":"1","colors":{"body":"#abc"}})", false},
      {R"({"kind":"colors","id":"1","colors":{"body":"a0b1c2f"}})", false},
      {R"({"kind":"colors","id":"1","colors":{"body":"#a0b1cg"}})", false},
      {R"({"kind":"colors","id":"1","colors":{"Body":"#a0b1c2"}})", false},
      {R"({"kind":"colors","id":"1","colors":[]})", false},
      {R"({"kind":"preset","id":"1","options":{},"colors":{}})", true},
      {R"({"kind":"preset","id":"1","options":{"arms":null},"colors":{"body":null}})", true},
      {R"({"kind":"preset","id":"1","options":{}})", false},
      {R"({"kind":"options","id":"1","options":{}})", false},
      {R"({"kind":"options","id":"1","options":{"arms":3}})", true},
      {R"({"kind":"options","id":"1","options":{"arms":1000}})", true},
      {R"({"kind":"options","id":"1","options":{"arms":-1000}})", true},
      {R"({"kind":"options","id":"1","options":{"arms":1000.5}})", false},
      {R"({"kind":"options","id":"1","options":{"finish":"matte-2"}})", true},
      {R"({"kind":"options","id":"1","options":{"finish":"Matte"}})", false},
      {R"({"kind":"options","id":"1","options":{"finish":"two words"}})", false},
      {R"({"kind":"options","id":"1","options":{"finish":""}})", false},
      {R"({"kind":"options","id":"1","options":{"glow":true}})", false},
      {R"({"kind":"options","id":"1","options":{"glow":null}})", true},
  });
  Json seventeen = Json::object();
  Json sixteen = Json::object();
  // Both maps are filled in one loop so that they differ by a single entry, k16. That isolates the
  // limit of 16 entries.
  for (int i = 0; i < 17; ++i) {
    seventeen["k" + std::to_string(i)] = 1;
    if (i < 16) sixteen["k" + std::to_string(i)] = 1;
  }
  EXPECT_FALSE(validate_engine_command(Json{{"kind", "options"}, {"id", "1"}, {"options", seventeen}}));
  EXPECT_TRUE(validate_engine_command(Json{{"kind", "options"}, {"id", "1"}, {"options", sixteen}}));
  // Calls the map check directly, without a command around it. The key is acceptable, so the
  // 41-letter value is what makes it fail.
  const Json option_text41 = Json{{"a", std::string(41, 'a')}};
  EXPECT_FALSE(valid_options(&option_text41, false, false));
}

TEST(ValidateEngineCommand, RotationsAndLooks) {
  // A rotation is four numbers and need not have unit length, but a near-zero one is refused
  // because it gives no usable direction. The pair of small rows brackets that limit:
  // [0.005,0,0,0.005] has length about 0.007 and fails, [0.01,0,0,0.01] about 0.014 and passes. A
  // look needs exactly colors, options and rotation, and its colours may not be null, unlike in a
  // "colors" command. Leaving the look out is fine, but a null look is refused. A preview must
  // name its type, even if as null.
  expect_table({
      {R"({"kind":"orient","id":"1","rotation":[0,0,0,1]})", true},
      {R"({"kind":"orient","id":"1","rotation":[0,0,1]})", false},
      {R"({"kind":"orient","id":"1","rotation":[0,0,0,"1"]})", false},
      {R"({"kind":"orient","id":"1","rotation":[0,0,2.5,1]})", false},
      {R"({"kind":"orient","id":"1","rotation":[0,0,-2,0]})", true},
      {R"({"kind":"orient","id":"1","rotation":[0,0,0,0]})", false},
      {R"({"kind":"orient","id":"1","rotation":[0.005,0,0,0.005]})", false},
      {R"({"kind":"orient","id":"1","rotation":[0.01,0,0,0.01]})", true},
      {R"({"kind":"add","type":"knob","scale":1,"volume":1,"sound":true,
          "look":{"colors":{},"options":{},"rotation":[0,0,0,1]}})", true},
      {R"({"kind":"add","type":"knob","scale":1,"volume":1,"sound":true,
          "look":{"colors":{"a":null},"options":{},"rotation":[0,0,0,1]}})", false},
      {R"({"kind":"add","type":"knob","scale":1,"volume":1,"sound":true,
          "look":{"colors":{},"options":{}}})", false},
      {R"({"kind":"add","type":"knob","scale":1,"volume":1,"sound":true,
          "look":{"colors":{},"options":{},"rotation":[0,0,0,1],"extra":1}})", false},
      {R"({"kind":"add","type":"knob","scale":1,"volume":1,"sound":true,"look":null})", false},
      {R"({"kind":"preview","type":null})", true},
      {R"({"kind":"preview","type":"knob","look":{"colors":{},"options":{"a":"b"},"rotation":[1,0,0,0]}})", true},
      {R"({"kind":"preview"})", false},
      {R"({"kind":"preview","type":"Knob"})", false},
      {R"({"kind":"preview","type":null,"look":null})", false},
  });
}

}  // namespace
}  // namespace tumblora
