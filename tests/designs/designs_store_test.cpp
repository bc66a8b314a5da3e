/*
 * Tests loading, adding to and deleting from the store behind a designs.json file, without the
 * command layer. Loading parses the file strictly, migrates its elements, drops those that fail
 * validate_design and keeps at most 64, all without touching the file. The next change writes the
 * whole list, and if the file could not be read as a list, its old content is first set aside
 * under a .bad name. When that cannot be done, nothing is overwritten and the change lives on in
 * memory only.
 */
#include "designs/designs_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "designs/design_record.hpp"
#include "support/json_store.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

std::string design_id(int n) {
  char id[17];
  std::snprintf(id, sizeof id, "%016x", n);
  return id;
}

// Element n of a designs.json written by older versions: a look with a "turn" angle on every
// third record, a retired type on every fourth, and an invalid record at 10, 20 and 30.
Json old_record(int n) {
  Json record = {
      {"id", design_id(n)},
      {"name", "Design " + std::to_string(n)},
      {"type", n % 4 == 0 ? "mega-pop-it" : "spinner"},
      {"scale", 1.5},
      {"summary", Json::array({"old"})},
      {"created", 1600000000000 + n},
  };
  // Records 0, 12, 24 and so on get both the turn and the retired type, so the two migration steps
  // are tested together.
  if (n % 3 == 0) {
    record["look"] = {
        {"options", {{"columns", 4}}}, {"colors", Json::object()}, {"turn", 90}, {"view", "side"}};
  } else {
    record["look"] = {
        {"options", Json::object()}, {"colors", Json::object()}, {"rotation", {0, 0, 0, 1}}};
  }
  // Each of these breaks one rule: a 7 character id, a double space in the name, a scale above 2.5
  // and a creation time that is not an integer.
  if (n == 10) record["id"] = "abc1234";
  if (n == 20) record["name"] = "Design  20";
  if (n == 30) record["scale"] = 3;
  if (n == 40) record["created"] = 1.5;
  return record;
}

Json old_file() {
  Json records = Json::array();
  for (int n = 0; n < 70; ++n) records.push_back(old_record(n));
  return records;
}

// Record n as the store keeps it after migration.
Json migrated_record(int n) {
  Json record = old_record(n);
  if (n % 3 == 0) {
    record["look"] = {{"options", {{"columns", 4}}},
                      {"colors", Json::object()},
                      {"rotation", {0.0, -0.7071067811865475, 0.0, 0.7071067811865476}}};
  }
  if (n % 4 == 0) {
    record["type"] = "popit";
    // The record's own options go on top of the ones the retired type brings. For n = 12 that
    // gives columns 4 and rows 6; for n = 4, whose options are empty, it gives 6 and 6.
    Json options = {{"columns", 6}, {"rows", 6}};
    options.update(record["look"]["options"]);
    record["look"]["options"] = options;
  }
  return record;
}

// Of 70 records four are invalid, which leaves 66, and the cap of 64 then drops the last two, 68
// and 69. Invalid records must go before the cap is applied: capping first would keep 0 to 63 and
// end with only 60.
TEST(DesignsLoad, SeventyOldRecordsLoadAsSixtyFourValidOnes) {
  TempFolder folder;
  const fs::path file = folder.path() / "designs.json";
  const std::string written = dump_compact(old_file());
  write_text(file, written);

  auto designs = load_designs(file);
  const Json records = list_designs(*designs);
  ASSERT_EQ(records.size(), 64u);
  Json expected = Json::array();
  for (int n = 0; n < 68 && expected.size() < 64; ++n) {
    if (n != 10 && n != 20 && n != 30 && n != 40) expected.push_back(migrated_record(n));
  }
  EXPECT_EQ(dump_compact(records), dump_compact(expected));
  for (const Json& record : records) EXPECT_TRUE(validate_design(record));
  // Index 63 is record 67 because the four dropped ones all come before it.
  EXPECT_EQ(records[63]["id"], design_id(67));

  // Loading rewrites nothing; the next change writes the migrated list.
  EXPECT_EQ(read_text(file), written);
  ASSERT_EQ(delete_design(*designs, design_id(0)), std::nullopt);
  expected.erase(expected.begin());
  EXPECT_EQ(read_text(file), dump_compact(expected));
  EXPECT_FALSE(fs::exists(folder.path() / "designs.json.bad"));
}

TEST(DesignsLoad, UnreadableFilesGiveAnEmptyStore) {
  // The outer list adds one level, so these test depths 128 and 129: the first still parses and
  // loses only the nested element, the second makes the whole file unreadable.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const std::string record = dump_compact(old_record(1));
  struct Case {
    std::string text;
    size_t records;
  } cases[] = {
      {"[" + record + "]", 1},
      {" \n[" + record + "]\t\r\n", 1},
      {"[" + record + "," + deep_ok + "]", 1},
      {"[" + record + "," + too_deep + "]", 0},
      {"\xEF\xBB\xBF[" + record + "]", 0},
      {R"({"designs":[)" + record + "]}", 0},
      {"[" + record + "] []", 0},
      {"[" + record + ",]", 0},
      {"[\"\xFF\"," + record + "]", 0},
      {"", 0},
      {"null", 0},
  };
  // A byte order mark, trailing text, a trailing comma, a bad UTF-8 byte or a top level that is
  // not a list costs the whole file; the good record inside is not rescued.
  for (const auto& c : cases) {
    TempFolder folder;
    write_text(folder.path() / "designs.json", c.text);
    EXPECT_EQ(list_designs(*load_designs(folder.path() / "designs.json")).size(), c.records)
        << c.text.substr(0, 60);
  }
  TempFolder folder;
  EXPECT_EQ(dump_compact(list_designs(*load_designs(folder.path() / "designs.json"))), "[]");
  fs::create_directories(folder.path() / "folder.json");
  EXPECT_EQ(dump_compact(list_designs(*load_designs(folder.path() / "folder.json"))), "[]");
}

// A toy that differs from its defaults, as the engine reports it.
Json custom_toy(const char* type = "spinner", double scale = 1.0) {
  Json toy = Json::parse(R"({"id":"3","options":[{"id":"arms","kind":"int","label":"Arms",)"
                         R"("value":5,"default":3}],"colors":[],"rotation":[0,0,0,1]})");
  toy["type"] = type;
  toy["scale"] = scale;
  return toy;
}

// The unreadable file survives loading untouched and is set aside by the first change. The copy
// goes to .bad, or to .bad.2 when .bad is taken, so the content kept first is still there at the
// end.
TEST(DesignsStore, UnreadableFileIsKeptBesideItBeforeTheFirstOverwrite) {
  TempFolder folder;
  const fs::path file = folder.path() / "designs.json";
  write_text(file, "[{\"id\": broken");
  auto designs = load_designs(file);
  EXPECT_EQ(list_designs(*designs).size(), 0u);
  EXPECT_EQ(read_text(file), "[{\"id\": broken");

  const NewDesign first = add_design(*designs, custom_toy(), "One", std::nullopt);
  ASSERT_TRUE(first.record) << first.error;
  EXPECT_EQ(read_text(folder.path() / "designs.json.bad"), "[{\"id\": broken");
  EXPECT_EQ(read_text(file), dump_compact(Json::array({*first.record})));

  // Only the unreadable content is kept, once.
  ASSERT_TRUE(add_design(*designs, custom_toy(), "Two", std::nullopt).record);
  EXPECT_EQ(read_text(folder.path() / "designs.json.bad"), "[{\"id\": broken");
  EXPECT_FALSE(fs::exists(folder.path() / "designs.json.bad.2"));

  // Bytes after a NUL make the file unreadable, so they are kept before the overwrite.
  const std::string after_nul = "[]" + std::string(1, '\0') + "[{\"id\":\"lost\"}]";
  write_text(file, after_nul);
  auto with_nul = load_designs(file);
  EXPECT_EQ(list_designs(*with_nul).size(), 0u);
  ASSERT_TRUE(add_design(*with_nul, custom_toy(), "Three", std::nullopt).record);
  EXPECT_EQ(read_text(folder.path() / "designs.json.bad.2"), after_nul);
  // Freeing this name lets the next step show that .bad.2 is chosen again while .bad stays as it
  // is.
  fs::remove(folder.path() / "designs.json.bad.2");

  // A later unreadable file never replaces an earlier kept one.
  write_text(file, R"({"not":"a list"})");
  auto reloaded = load_designs(file);
  // No record has this id, yet the store reports success and writes the list; the message about an
  // unknown id comes from designs_delete, not from here.
  ASSERT_EQ(delete_design(*reloaded, "nothing"), std::nullopt);
  EXPECT_EQ(read_text(folder.path() / "designs.json.bad"), "[{\"id\": broken");
  EXPECT_EQ(read_text(folder.path() / "designs.json.bad.2"), R"({"not":"a list"})");
  EXPECT_EQ(read_text(file), "[]");
}

TEST(DesignsStore, ReadableFilesAndMissingFilesKeepNothing) {
  TempFolder folder;
  const fs::path file = folder.path() / "designs.json";
  auto fresh = load_designs(file);
  ASSERT_TRUE(add_design(*fresh, custom_toy(), "One", std::nullopt).record);

  write_text(file, R"([{"id":"short"}])");  // a list whose records are dropped is not kept
  auto dropped = load_designs(file);
  ASSERT_EQ(delete_design(*dropped, "x"), std::nullopt);
  EXPECT_EQ(read_text(file), "[]");
  EXPECT_FALSE(fs::exists(folder.path() / "designs.json.bad"));
}

// A folder with content sits where the file should be, so it counts as unreadable and has to be
// set aside, which fails. The write is given up, no designs.tmp is left, and the new design stays
// in memory.
TEST(DesignsStore, FileThatCannotBeKeptIsNotOverwritten) {
  TempFolder folder;
  const fs::path file = folder.path() / "designs.json";
  fs::create_directories(file / "inside");  // neither linked nor copied, nor replaced
  auto designs = load_designs(file);
  const NewDesign added = add_design(*designs, custom_toy(), "One", std::nullopt);
  EXPECT_FALSE(added.record);
  EXPECT_EQ(added.error, "Operation not permitted");
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_FALSE(fs::exists(folder.path() / "designs.tmp"));
  EXPECT_EQ(list_designs(*designs).size(), 1u);
}

TEST(DesignsStore, NewRecordBytesAndName) {
  TempFolder folder;
  const fs::path file = folder.path() / "designs.json";
  auto designs = load_designs(file);
  const std::string image = "data:image/png;base64,iVBORw0KGgoAAAA=";
  // Taken before the add, this is a lower bound for created, which is in milliseconds since the
  // epoch.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const NewDesign added = add_design(*designs, custom_toy("knob", 1.25), "  Big \t knob ", image);
  ASSERT_TRUE(added.record) << added.error;
  const Json& record = *added.record;
  const std::string id = record["id"];
  const int64_t created = record["created"];
  EXPECT_TRUE(std::all_of(id.begin(), id.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_EQ(id.size(), 16u);
  EXPECT_GE(created, before);
  EXPECT_EQ(read_text(file), "[{\"created\":" + std::to_string(created) + ",\"id\":\"" + id +
                                 "\",\"image\":\"" + image +
                                 "\",\"look\":{\"colors\":{},\"options\":{\"arms\":5},"
                                 "\"rotation\":[0,0,0,1]},\"name\":\"Big knob\",\"scale\":1.25,"
                                 "\"summary\":[\"5 arms\"],\"type\":\"knob\"}]");
  // A second add gets another id and goes to the front; its empty name becomes "My design".
  EXPECT_NE(add_design(*designs, custom_toy(), "", std::nullopt).record.value()["id"], id);
  EXPECT_EQ(list_designs(*designs)[0]["name"], "My design");
}

}  // namespace
}  // namespace tumblora
