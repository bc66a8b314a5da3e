/*
 * Drives the save, update, delete and list commands against a temporary folder, an engine and a
 * desktop that records events. A test publishes a snapshot to the engine, calls a command, then
 * compares the reply, the bytes of designs.json and the designs:changed events; some save tests
 * look at the usage events too. A refused command must leave the file alone and announce nothing,
 * while a failed write keeps the change in memory but sends no event. Expected JSON is spelled
 * with sorted keys because it is compared as text.
 */
#include "designs/designs_commands.hpp"

#include <gtest/gtest.h>

#include "support/recording_desktop.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::RecordedEvent;
using testing::TempFolder;
using testing::write_text;

const std::string kPng = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==";
const std::string kOtherPng = "data:image/png;base64,iVBORw0KGgoBBBB";

// An engine toy with one option and one colour. The colour differs from its default only in letter
// case, which does not count as a change, so customized = false gives a look equal to the defaults
// and true changes only arms, 5 against 3. The unit makes the summary read "5x arms".
Json toy(const std::string& id, const std::string& type, Json scale, bool customized) {
  Json entry = {{"id", "arms"},
                {"kind", "range"},
                {"label", "Arms"},
                {"unit", "x"},
                {"value", customized ? 5 : 3},
                {"default", 3}};
  return Json{
      {"id", id},
      {"type", type},
      {"scale", std::move(scale)},
      {"options", Json::array({entry})},
      {"colors", Json::array({{{"id", "body"}, {"value", "#FFC93C"}, {"default", "#ffc93c"}}})},
      {"rotation", {0, 0, 0, 1}}};
}

// Sixteen hex digits plus the NUL fill the buffer, so n = 1 gives 0000000000000001. The keys are
// in the order the store writes them, which lets tests compare this text directly with the file.
std::string stored_record(int n) {
  char id[17];
  std::snprintf(id, sizeof id, "%016x", n);
  return std::string(R"({"created":1,"id":")") + id +
         R"(","look":{"colors":{},"options":{"arms":5},"rotation":[0,0,0,1]},)"
         R"("name":"Stored","scale":1,"summary":[],"type":"spinner"})";
}

class DesignsCommands : public ::testing::Test {
 protected:
  fs::path file() const { return folder.path() / "designs.json"; }

  // Starts the store from a designs.json holding these records.
  void load_with(const std::vector<std::string>& records) {
    std::string text = "[";
    for (const auto& record : records) text += (text.size() > 1 ? "," : "") + record;
    write_text(file(), text + "]");
    designs = load_designs(file());
  }

  // Each call publishes a whole new state: without a preview argument the key is left out, which
  // is how a test closes the preview.
  void set_desk(Json toys, Json preview = Json()) {
    Json state = {{"toys", std::move(toys)}, {"hidden", false}};
    if (!preview.is_null()) state["preview"] = std::move(preview);
    publish_snapshot(*engine, Json{{"state", std::move(state)}});
  }

  void set_thumbnail(const std::string& toy_id, const std::string& url) {
    std::lock_guard guard(engine->lock);
    engine->thumbnail_urls[toy_id] = url;
  }

  Json save(const Json& toy_id, const Json& name) {
    return designs_save(app, *engine, *designs, track, toy_id, name);
  }
  Json update(const Json& id, const Json& toy_id, const Json& scale) {
    return designs_update(app, *engine, *designs, id, toy_id, scale);
  }
  Json remove(const Json& id) { return designs_delete(app, *designs, id); }

  std::vector<RecordedEvent> changes() const { return desktop->events_named("designs:changed"); }

  // The order of these members matters: app is built from desktop, engine from app and the folder,
  // designs from the folder's path. Destruction runs the other way, so the folder goes last, after
  // the store and the engine that were given paths in it.
  TempFolder folder;
  std::shared_ptr<testing::RecordingDesktop> desktop =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app{desktop};
  EnginePtr engine = create_engine(app, folder.path());
  std::unique_ptr<Designs> designs = load_designs(file());
  std::vector<std::pair<std::string, Json>> tracked;
  UsageEventSink track = [this](std::string_view event, Json properties) {
    tracked.emplace_back(std::string(event), std::move(properties));
  };
};

std::string failure(const std::string& text) {
  return dump_compact(Json{{"error", text}, {"ok", false}});
}

TEST_F(DesignsCommands, SaveWritesTheRecordEmitsTheListAndTracks) {
  set_desk(Json::array({toy("3", "spinner", 1.2, true)}));
  set_thumbnail("3", kPng);
  const Json reply = save("3", "  Fast \xE3\x80\x80 one ");
  ASSERT_TRUE(reply["ok"] == true) << reply.dump();
  const std::string id = reply["designId"];
  EXPECT_EQ(dump_compact(reply), R"({"designId":")" + id + R"(","ok":true})");

  const Json records = designs_list(*designs);
  ASSERT_EQ(records.size(), 1u);
  // The creation time and the id are made during the save, so both are read back and spliced into
  // the expected bytes.
  const std::string created = std::to_string(records[0]["created"].get<int64_t>());
  const std::string bytes =
      R"([{"created":)" + created + R"(,"id":")" + id + R"(","image":")" + kPng +
      R"(","look":{"colors":{},"options":{"arms":5},"rotation":[0,0,0,1]},)"
      R"("name":"Fast one","scale":1.2,"summary":["5x arms"],"type":"spinner"}])";
  EXPECT_EQ(read_text(file()), bytes);
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0].target, "*");
  EXPECT_EQ(dump_compact(changes()[0].payload), bytes);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].first, "design_saved");
  EXPECT_EQ(dump_compact(tracked[0].second), R"({"type":"spinner"})");
}

// A desk toy and the preview both have id 5, and the desk toy's type is the one stored; the
// preview is used when no desk toy matches. New records go to the front, so index 0 is the latest
// save.
TEST_F(DesignsCommands, SaveFindsDeskToysBeforeThePreview) {
  set_desk(Json::array({toy("5", "knob", 1.2, true)}), toy("5", "spinner", 1.2, true));
  ASSERT_EQ(save("5", "a")["ok"], true);
  EXPECT_EQ(designs_list(*designs)[0]["type"], "knob");

  set_desk(Json::array({toy("5", "knob", 1.2, true)}), toy("6", "toggle", 1.2, true));
  ASSERT_EQ(save("6", "b")["ok"], true);
  EXPECT_EQ(designs_list(*designs)[0]["type"], "toggle");
  EXPECT_FALSE(designs_list(*designs)[0].contains("image"));

  EXPECT_EQ(dump_compact(save(6, "c")), failure("This toy has been removed. Select another toy."));
  EXPECT_EQ(dump_compact(save("7", "c")),
            failure("This toy has been removed. Select another toy."));
  EXPECT_EQ(designs_list(*designs).size(), 2u);
}

// The rows also fix the order of the checks. An uncustomized toy at scale 1 gets the customize
// message even when the store is full; at 1.2 it counts as a design, so the full store is what
// stops it. The string "1" is not equal to the number 1, so that toy passes the customize check
// and is refused later as a record.
TEST_F(DesignsCommands, SaveRefusals) {
  std::vector<std::string> full;
  for (int n = 0; n < 64; ++n) full.push_back(stored_record(n));
  struct Case {
    Json toy;
    bool full_store;
    std::string error;
  } cases[] = {
      {toy("1", "spinner", 1.0, false), true, "Customize this toy before saving it as a design."},
      {toy("1", "spinner", 1, false), false, "Customize this toy before saving it as a design."},
      {toy("1", "spinner", 1.2, false), true, "You can keep up to 64 designs. Delete one first."},
      {toy("1", "spinner", 1.2, true), true, "You can keep up to 64 designs. Delete one first."},
      {toy("1", "spinner", 3, true), false, "This toy cannot be saved as a design."},
      {toy("1", "spinner", "1", false), false, "This toy cannot be saved as a design."},
      {toy("1", "Spinner", 1.2, true), false, "This toy cannot be saved as a design."},
      {[] {
         // Together with arms this makes 17 changed options, one more than the 16 summary entries
         // a valid record can have.
         Json many = toy("1", "spinner", 1.0, true);
         for (int i = 0; i < 16; ++i) {
           many["options"].push_back(
               {{"id", "o" + std::to_string(i)}, {"value", 1}, {"default", 0}});
         }
         return many;
       }(),
       false, "This toy cannot be saved as a design."},
  };
  for (const auto& c : cases) {
    if (c.full_store) {
      load_with(full);
    } else {
      fs::remove(file());
      designs = load_designs(file());
    }
    // An absent file reads as empty text both before and after, so a refusal that wrote a list
    // into a new file would be caught too.
    const std::string before = fs::exists(file()) ? read_text(file()) : "";
    set_desk(Json::array({c.toy}));
    set_thumbnail("1", kPng);
    EXPECT_EQ(dump_compact(save("1", "Name")), failure(c.error)) << c.toy.dump();
    EXPECT_EQ(fs::exists(file()) ? read_text(file()) : "", before);
  }
  EXPECT_TRUE(changes().empty());
  EXPECT_TRUE(tracked.empty());

  // An uncustomised look at another size is a design of its own, with the toy's thumbnail.
  fs::remove(file());
  designs = load_designs(file());
  set_desk(Json::array({toy("1", "spinner", 1.2, false)}));
  ASSERT_EQ(save("1", "\t \xC2\xA0")["ok"], true);
  const Json saved = designs_list(*designs)[0];
  EXPECT_EQ(saved["name"], "My design");
  EXPECT_EQ(saved["image"], kPng);
  EXPECT_EQ(dump_compact(saved["summary"]), "[]");
}

TEST_F(DesignsCommands, SaveThatCannotBeWrittenRepliesTheSystemTextAndKeepsTheDesign) {
  // The store writes through designs.tmp, so a folder with that name makes the write fail with the
  // system's text.
  fs::create_directories(folder.path() / "designs.tmp");
  set_desk(Json::array({toy("3", "spinner", 1.2, true)}));
  EXPECT_EQ(dump_compact(save("3", "Kept")), failure("Is a directory"));
  EXPECT_TRUE(changes().empty());
  EXPECT_TRUE(tracked.empty());
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_EQ(designs_list(*designs).size(), 1u);
  EXPECT_EQ(designs_list(*designs)[0]["name"], "Kept");

  // The next successful write carries it.
  fs::remove(folder.path() / "designs.tmp");
  ASSERT_EQ(save("3", "Second")["ok"], true);
  EXPECT_EQ(read_text(file()), dump_compact(designs_list(*designs)));
  EXPECT_EQ(designs_list(*designs).size(), 2u);
}

class DesignsUpdate : public DesignsCommands {
 protected:
  // The design is saved from preview toy 8 with an empty desk, so that toy is also the one an
  // update reads. The recorded events are cleared afterwards so that changes() counts only what
  // the test itself causes, and the file's bytes are kept to show that refusals write nothing.
  void SetUp() override {
    set_desk(Json::array(), toy("8", "spinner", 1.2, true));
    set_thumbnail("8", kPng);
    const Json reply = save("8", "Open");
    ASSERT_EQ(reply["ok"], true);
    id = reply["designId"];
    desktop->clear();
    stored = read_text(file());
  }

  Json record() const { return designs_list(*designs)[0]; }

  std::string id;
  std::string stored;
};

// Look, scale, summary and image are rebuilt, while id, name and created stay. The scale argument
// 2.5 wins over the toy's 1.2. The rotation (0, 0.5, 0, 0.866) is a turn of 60 degrees about y,
// since sin 30° = 0.5, and it adds "turned" to the summary.
TEST_F(DesignsUpdate, RewritesFromThePreviewToy) {
  Json preview = toy("8", "spinner", 1.2, true);
  preview["options"][0]["value"] = 7;
  preview["rotation"] = {0, 0.5, 0, 0.8660254037844386};
  set_desk(Json::array(), preview);
  set_thumbnail("8", kOtherPng);
  const int64_t created = record()["created"];

  EXPECT_EQ(dump_compact(update(id, "8", 2.5)), R"({"ok":true})");
  const std::string bytes =
      R"([{"created":)" + std::to_string(created) + R"(,"id":")" + id + R"(","image":")" +
      kOtherPng +
      R"(","look":{"colors":{},"options":{"arms":7},"rotation":[0,0.5,0,0.8660254037844386]},)"
      R"("name":"Open","scale":2.5,"summary":["7x arms","turned"],"type":"spinner"}])";
  EXPECT_EQ(read_text(file()), bytes);
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(dump_compact(changes()[0].payload), bytes);
}

// A scale that is not a number is ignored and the update still succeeds, while a number out of
// range is refused without a write.
TEST_F(DesignsUpdate, ScaleOnlyWhenANumber) {
  for (const Json& scale : {Json("big"), Json(), Json::array({2})}) {
    EXPECT_EQ(dump_compact(update(id, "8", scale)), R"({"ok":true})");
    EXPECT_EQ(record()["scale"], 1.2);
  }
  EXPECT_EQ(dump_compact(update(id, "8", 3)), failure("This design cannot be saved."));
  EXPECT_EQ(read_text(file()), stored);
  EXPECT_EQ(dump_compact(update(id, "8", 0.5)), R"({"ok":true})");
  EXPECT_TRUE(json_strict_equal(record()["scale"], 0.5));
  // Three ignored scales plus the final 0.5; the refused 3 announces nothing.
  EXPECT_EQ(changes().size(), 4u);
}

TEST_F(DesignsUpdate, Refusals) {
  EXPECT_EQ(dump_compact(update(id, "9", 1.0)), failure("This design is no longer open."));
  EXPECT_EQ(dump_compact(update(id, 8, 1.0)), failure("This design is no longer open."));
  // Desk toys are never used, even with the toy id asked for.
  set_desk(Json::array({toy("9", "spinner", 1.2, true)}), toy("8", "spinner", 1.2, true));
  EXPECT_EQ(dump_compact(update(id, "9", 1.0)), failure("This design is no longer open."));
  set_desk(Json::array());
  EXPECT_EQ(dump_compact(update(id, "8", 1.0)), failure("This design is no longer open."));
  EXPECT_EQ(dump_compact(update(id, nullptr, 1.0)), failure("That design no longer exists."));

  // The preview toy must have the stored record's type: a knob cannot be written over a spinner.
  set_desk(Json::array(), toy("8", "knob", 1.2, true));
  EXPECT_EQ(dump_compact(update(id, "8", 1.0)), failure("That design no longer exists."));
  set_desk(Json::array(), toy("8", "spinner", 1.2, true));
  EXPECT_EQ(dump_compact(update("ffffffffffffffff", "8", 1.0)),
            failure("That design no longer exists."));
  EXPECT_EQ(read_text(file()), stored);
  EXPECT_TRUE(changes().empty());
}

// The image depends on two things, whether the look differs from the defaults and whether a
// thumbnail exists. The toy stays at scale 1.2 throughout, so size alone does not keep an image
// here, unlike in a save, where an uncustomized look at 1.2 takes the thumbnail.
TEST_F(DesignsUpdate, ImageFollowsTheLook) {
  // Customised with no thumbnail: the old image stays.
  {
    std::lock_guard guard(engine->lock);
    engine->thumbnail_urls.clear();
  }
  ASSERT_EQ(update(id, "8", nullptr)["ok"], true);
  EXPECT_EQ(record()["image"], kPng);

  // Back to the defaults: the image goes, even with a thumbnail at hand.
  set_thumbnail("8", kOtherPng);
  set_desk(Json::array(), toy("8", "spinner", 1.2, false));
  ASSERT_EQ(update(id, "8", nullptr)["ok"], true);
  EXPECT_FALSE(record().contains("image"));
  EXPECT_EQ(dump_compact(record()["look"]), R"({"colors":{},"options":{},"rotation":[0,0,0,1]})");

  // Customised again with a thumbnail: it becomes the image.
  set_desk(Json::array(), toy("8", "spinner", 1.2, true));
  ASSERT_EQ(update(id, "8", nullptr)["ok"], true);
  EXPECT_EQ(record()["image"], kOtherPng);
}

// Memory and file differ after the failure: the record has scale 2.0 while the file still holds
// the bytes from SetUp.
TEST_F(DesignsUpdate, WriteFailureKeepsTheChangeInMemory) {
  fs::create_directories(folder.path() / "designs.tmp");
  EXPECT_EQ(dump_compact(update(id, "8", 2.0)), failure("Is a directory"));
  EXPECT_TRUE(json_strict_equal(record()["scale"], 2.0));
  EXPECT_EQ(read_text(file()), stored);
  EXPECT_TRUE(changes().empty());
}

// Loading does not drop duplicate ids, so record 1 is present twice and one delete takes both. The
// survivors keep their order, 2 before 3.
TEST_F(DesignsCommands, DeleteRemovesEveryRecordWithTheId) {
  load_with({stored_record(1), stored_record(2), stored_record(1), stored_record(3)});
  const std::string before = read_text(file());
  EXPECT_EQ(dump_compact(remove("0000000000000009")), failure("That design no longer exists."));
  EXPECT_EQ(dump_compact(remove(1)), failure("That design no longer exists."));
  EXPECT_EQ(read_text(file()), before);

  EXPECT_EQ(dump_compact(remove("0000000000000001")), R"({"ok":true})");
  const std::string bytes = "[" + stored_record(2) + "," + stored_record(3) + "]";
  EXPECT_EQ(read_text(file()), bytes);
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(dump_compact(changes()[0].payload), bytes);
  EXPECT_EQ(dump_compact(designs_list(*designs)), bytes);
}

TEST_F(DesignsCommands, DeleteThatCannotBeWrittenKeepsTheRemovalInMemory) {
  load_with({stored_record(1), stored_record(2)});
  const std::string before = read_text(file());
  fs::create_directories(folder.path() / "designs.tmp");
  // The record is gone from the list though the file still holds it, so the two agree again only
  // after a later write succeeds.
  EXPECT_EQ(dump_compact(remove("0000000000000002")), failure("Is a directory"));
  EXPECT_EQ(dump_compact(designs_list(*designs)), "[" + stored_record(1) + "]");
  EXPECT_EQ(read_text(file()), before);
  EXPECT_TRUE(changes().empty());
}

TEST_F(DesignsCommands, ListIsTheStoredArray) {
  EXPECT_EQ(dump_compact(designs_list(*designs)), "[]");
  load_with({stored_record(4), stored_record(5)});
  EXPECT_EQ(dump_compact(designs_list(*designs)),
            "[" + stored_record(4) + "," + stored_record(5) + "]");
}

}  // namespace
}  // namespace tumblora
