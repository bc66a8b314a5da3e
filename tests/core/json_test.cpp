/*
 * Tests the JSON helpers: compact output, type-strict comparison, parsing with limits and the
 * check for unsigned integers. Both parsers answer bad input with an empty optional instead of an
 * exception. The one that refuses repeated keys also keeps the nesting limit, and for accepted
 * text it must yield the same value as the other.
 */
#include "support/json.hpp"

#include <gtest/gtest.h>

namespace tumblora {
namespace {

TEST(JsonDump, CompactWithKeysInByteOrder) {
  // Byte order puts capitals first: "B" is 0x42 and "a" is 0x61.
  const Json value = Json::parse(R"({"b": 1, "a": [1, 2], "B": {"z": null, "y": "x"}})");
  EXPECT_EQ(dump_compact(value), R"({"B":{"y":"x","z":null},"a":[1,2],"b":1})");
}

TEST(JsonDump, InvalidUtf8IsReplacedNotThrown) {
  // The byte FF cannot occur in UTF-8. It is written out as EF BF BD, the replacement character
  // U+FFFD.
  const Json value = std::string("ok\xff");
  EXPECT_EQ(dump_compact(value), "\"ok\xEF\xBF\xBD\"");
}

TEST(JsonStrictEqual, Table) {
  // The kind of number counts as well as its value, so 1 and 1.0 differ, also deep inside an
  // object. Array order matters, and a key holding null is not the same as a missing key.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"1.5", "1.5", true},
      {"\"1\"", "1", false},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {"{\"a\":1}", "{\"a\":1.0}", false},
      {"{\"a\":1}", "{\"a\":1,\"b\":null}", false},
      {"true", "1", false},
      {"null", "null", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_strict_equal(Json::parse(c.a), Json::parse(c.b)), c.equal)
        << c.a << " vs " << c.b;
  }
}

TEST(JsonStrictEqual, SignedAndUnsignedOfOneValueAreEqual) {
  EXPECT_TRUE(json_strict_equal(Json(int64_t{5}), Json(uint64_t{5})));
  // Converted to unsigned, -1 becomes UINT64_MAX, so a plain cast before comparing would wrongly
  // call these equal.
  EXPECT_FALSE(json_strict_equal(Json(int64_t{-1}), Json(UINT64_MAX)));
}

TEST(JsonParseLimited, Table) {
  // Nesting may be 64 deep: 64 brackets pass and 65 fail. Rows with a NUL give their byte count,
  // because a string built from a plain literal would end at the NUL and lose the part under test.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {R"({"a":1})", true},
      {"  [1, 2]\n", true},
      {"\"text\"", true},
      {"", false},
      {"{\"a\":1} x", false},
      {"{\"a\":1}{}", false},
      {"\xEF\xBB\xBF{}", false},
      {"\"\xff\"", false},
      {"\"\xC0\xAF\"", false},      // overlong
      {"\"\xED\xA0\x80\"", false},  // surrogate
      {std::string(64, '[') + std::string(64, ']'), true},
      {std::string(65, '[') + std::string(65, ']'), false},
      {"\"" + std::string(100, '[') + "\"", true},  // brackets inside a string do not nest
      {std::string("{}\0", 3), false},              // a NUL would hide what follows it
      {std::string("{}\0{\"a\":[}", 11), false},
      {std::string("\"a\0b\"", 5), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_limited(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
  }
}

TEST(JsonParseLimited, HostileNestingIsRefusedWithoutCrashing) {
  // A million levels could exhaust the stack of a recursive parser, so the depth limit has to act
  // during parsing, not on the finished value.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(parse_json_limited(deep).has_value());
}

TEST(JsonParseUniqueKeys, RefusesAKeyGivenTwiceInOneObject) {
  // Keys must be unique within one object, while siblings and nested objects may reuse them. In
  // the row ending in "a":0 the repeat comes after two inner objects have closed, so the outer
  // object's keys must still be remembered then.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {R"({"a":1,"b":{"a":1},"c":[{"a":1},{"a":2}]})", true},
      {R"({"a":1,"a":1})", false},
      {R"({"a":1,"\u0061":2})", false},  // the same key once escaped
      {R"([{"x":{"y":[{"k":1,"l":2,"k":3}]}}])", false},
      {R"({"a":{"b":1},"c":{"b":2},"a":0})", false},
      {R"({"a":1,"A":2})", true},
      {R"({"a":1,"a":)", false},
      {std::string(65, '[') + std::string(65, ']'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_unique_keys(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
  }
  EXPECT_EQ(parse_json_unique_keys(R"({"b":[1,{"c":null}],"a":"x"})"),
            parse_json_limited(R"({"b":[1,{"c":null}],"a":"x"})"));
}

TEST(JsonUnsignedInteger, AcceptsBothRepresentations) {
  // A literal 0 is stored as a signed number and UINT64_MAX as an unsigned one; both qualify. The
  // value 1.0 does not, though it is whole, because it is stored as floating point.
  EXPECT_TRUE(is_unsigned_integer(Json(0)));
  EXPECT_TRUE(is_unsigned_integer(Json(UINT64_MAX)));
  EXPECT_FALSE(is_unsigned_integer(Json(-1)));
  EXPECT_FALSE(is_unsigned_integer(Json(1.0)));
}

}  // namespace
}  // namespace tumblora
