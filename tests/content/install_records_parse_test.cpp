// installed.json's reader: whatever the text, it reads to the value the bounded parse gives it,
// whether or not the text is in the compact form whose repeated envelopes are parsed once.
#include "content/install_records_parse.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tumblora {
namespace {

Json envelope(const std::string& payload, const std::string& signature) {
  return Json{{"payload", payload}, {"signature", signature}};
}

Json record(const Json& envelope, const Json& id) {
  return Json{{"envelope", envelope}, {"id", id}};
}

// Records as the program writes them: two share an envelope, and one has its own whose strings
// hold the bytes that end strings and containers.
std::string written_records() {
  const Json shared = envelope("eyJyZWxlYXNlIjo1fQ==", "c2lnLTU=");
  // The payload ends in a backslash, which is written as two before the closing quote. A scan that
  // took a quote after a backslash for an escaped one would run past the end of this string.
  const Json own = envelope("quote \" backslash \\ brace } bracket ] \u00e9 \\", "c2lnLTQ=");
  return dump_compact(Json::array(
      {record(shared, "comet"), record(own, "beach-ball"), record(shared, "dice \"6\"")}));
}

// Both parsers must refuse the text, or both must accept it with strictly equal values. ASSERT_EQ
// leaves just this function, so *read is not touched when they disagree, and the caller's loop
// goes on to its next text.
void expect_read_as_whole(std::string_view text) {
  const auto whole = parse_json_limited(text);
  const auto read = parse_install_records(text);
  ASSERT_EQ(read.has_value(), whole.has_value()) << text;
  if (whole) {
    EXPECT_TRUE(json_strict_equal(*read, *whole)) << text;
  }
}

// An envelope whose payload nests `levels` arrays.
std::string nested_envelope(int levels) {
  // In a record the brackets sit inside the array, the record and the envelope, so 61 levels make
  // a total depth of 64 and 62 make 65.
  return R"({"payload":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// Checks the values themselves, since expect_read_as_whole would also pass if both parsers refused
// the text.
TEST(InstallRecordsParse, ReadsTheWrittenRecords) {
  const auto records = parse_install_records(written_records());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[2]["id"], "dice \"6\"");
  EXPECT_EQ((*records)[0]["envelope"], (*records)[2]["envelope"]);
  EXPECT_EQ((*records)[1]["envelope"]["payload"],
            "quote \" backslash \\ brace } bracket ] \u00e9 \\");
  expect_read_as_whole(written_records());
}

TEST(InstallRecordsParse, EveryTextReadsAsTheWholeParseReadsIt) {
  std::vector<Json> distinct;
  for (int i = 0; i < 11; ++i) {
    distinct.push_back(record(envelope("p" + std::to_string(i), "s"), i));
  }
  // p10 comes back at once, while p0 comes back after ten other envelopes, so repeats are tried
  // both near and far.
  distinct.push_back(record(envelope("p10", "s"), "again"));
  distinct.push_back(record(envelope("p0", "s"), "first again"));
  // Two texts repeat an envelope's first bytes without repeating the record's form: {"a":12}
  // begins like {"a":1}, and a second {"a":1} is followed by a stray brace. The text with a zero
  // byte is given its length, 31, because a string built from the bare literal would end there.
  const std::string texts[] = {
      "",
      "[]",
      "[ ]",
      " []",
      "[]x",
      "[],",
      "{}",
      "null",
      Json::parse(written_records()).dump(2),
      R"([{"envelope":{},"extra":1,"id":"a"}])",
      R"([{"id":"a","envelope":{}}])",
      R"([{"envelope":{"a":1},"id":7}])",
      R"([{"envelope":null,"id":"a"}])",
      R"([{"envelope":{"p":"a\\"},"id":"x"}])",
      R"([{"envelope":{"p":"a\"}"},"id":"x"},{"envelope":{"p":"a\"}"},"id":"y"}])",
      R"([{"envelope":{"a":1},"id":"x"},{"envelope":{"a":12},"id":"y"}])",
      R"([{"envelope":{"a":1},"id":"x"},{"envelope":{"a":1}},"id":"y"}])",
      R"([{"envelope":{"a":1,"a":2},"id":"x"},{"envelope":{"a":1,"a":2},"id":"y"}])",
      R"([{"envelope":{"a":1 },"id":"x"}])",
      R"([{"envelope":{"a":1},"id":"x\y"}])",
      "[{\"envelope\":{\"a\":\"\xC3\"},\"id\":\"x\"}]",
      "[{\"envelope\":{\"a\":1},\"id\":\"\xFF\"}]",
      std::string("[{\"envelope\":{\"a\":1},\"id\":\"\0\"}]", 31),
      R"([{"envelope":)" + nested_envelope(61) + R"(,"id":"x"}])",
      R"([{"envelope":)" + nested_envelope(62) + R"(,"id":"x"}])",
      dump_compact(distinct),
  };
  for (const std::string& text : texts) expect_read_as_whole(text);
  const std::string written = written_records();
  // Cuts the text at each length short of the full one, so that it ends inside strings, escapes
  // and open containers.
  for (size_t length = 0; length < written.size(); ++length) {
    expect_read_as_whole(written.substr(0, length));
  }
}

TEST(InstallRecordsParse, MutatedRecordsReadAsTheWholeParseReadsThem) {
  const std::string written = written_records();
  const std::string bytes = std::string("\"\\{}[],: x1\xC3\xFF") + '\0';
  // The fixed seed makes a failing round come back at the next run.
  std::mt19937 random(20261217);
  for (int round = 0; round < 4000; ++round) {
    std::string text = written;
    // Rounds make one, two or three changes in turn: round 4 makes 1 + 4 % 3 = 2. So few erasures
    // cannot empty the text, so the modulus by its size stays valid.
    for (int change = 0, changes = 1 + round % 3; change < changes; ++change) {
      const size_t at = random() % text.size();
      const char byte = bytes[random() % bytes.size()];
      switch (random() % 3) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text[at] = byte;
      }
    }
    expect_read_as_whole(text);
  }
}

}  // namespace
}  // namespace tumblora
