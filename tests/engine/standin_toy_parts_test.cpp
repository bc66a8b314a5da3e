// The stand-in engine's toys as the bridge publishes them: options, colour slots, presets and
// actions as lists of entries, a preset for every built-in toy's catalogue entry, and each option,
// colour, preset and action command showing in the next state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/builtin_catalog.hpp"
#include "engine/engine_requests.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

using testing::EngineHarness;
using testing::eventually;

Json add_command(const std::string& type) {
  return Json{{"kind", "add"}, {"type", type}, {"scale", 1}, {"volume", 0.5}, {"sound", true}};
}

// The entry of a list of {"id", ...} objects with that id; null when there is none.
Json entry(const Json& list, const std::string& id) {
  for (const Json& item : list) {
    if (item["id"] == id) return item;
  }
  return Json();
}

// Option id (or slot id) to "value".
Json values(const Json& list) {
  Json result = Json::object();
  for (const Json& item : list) result[item["id"].get<std::string>()] = item["value"];
  return result;
}

class StandinToyParts : public EngineHarness {
 protected:
  void SetUp() override {
    launch();
    ASSERT_TRUE(wait_ready());
  }

  std::string add(const std::string& type, Json look = Json()) {
    Json command = add_command(type);
    if (!look.is_null()) command["look"] = std::move(look);
    const Json reply = request(std::move(command));
    EXPECT_EQ(reply["ok"], true) << reply;
    const std::string id = reply["toyId"].get<std::string>();
    EXPECT_FALSE(wait_for(id, [](const Json&) { return true; }).is_null()) << "toy " << id;
    return id;
  }

  // The desk toy or preview toy with that id in the published state; null when there is none.
  Json toy(const std::string& id) const {
    const Json state = current_snapshot(*engine_)["state"];
    if (Json found = entry(state["toys"], id); !found.is_null()) return found;
    const Json& preview = member_or_null(state, "preview");
    return preview.is_object() && preview["id"] == id ? preview : Json();
  }

  // Waits until the toy passes `check`; gives it then (null when it never did).
  Json wait_for(const std::string& id, const std::function<bool(const Json&)>& check) const {
    Json found;
    eventually([&] {
      found = toy(id);
      return !found.is_null() && check(found);
    });
    return !found.is_null() && check(found) ? found : Json();
  }
};

TEST_F(StandinToyParts, EveryBuiltInToyCarriesItsCatalogueLookAsLists) {
  const Json catalog = Json::parse(builtin_catalog_text());
  ASSERT_FALSE(catalog["toys"].empty());
  for (const Json& definition : catalog["toys"]) {
    const std::string type = definition["id"];
    SCOPED_TRACE(type);
    const Json placed = toy(add(type));
    for (const char* list : {"options", "colors", "presets", "actions"}) {
      ASSERT_TRUE(placed[list].is_array()) << list << ": " << placed[list];
    }
    EXPECT_FALSE(placed["options"].empty());
    EXPECT_FALSE(placed["actions"].empty());

    // One slot per catalogue slot, at its default; one preset per catalogue preset, in order.
    const Json& slots = definition["appearance"]["slots"];
    ASSERT_EQ(placed["colors"].size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      const Json& slot = placed["colors"][i];
      EXPECT_EQ(slot["id"], slots[i]["id"]);
      EXPECT_EQ(slot["label"], slots[i]["label"]);
      EXPECT_EQ(slot["value"], slot["default"]);
      EXPECT_EQ(slot["value"].get<std::string>().size(), 7u);
    }
    const Json& presets = definition["appearance"]["presets"];
    ASSERT_EQ(placed["presets"].size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i) {
      const Json& preset = placed["presets"][i];
      EXPECT_EQ(preset["id"], presets[i]["id"]);
      EXPECT_EQ(preset["label"], presets[i]["label"]);
      EXPECT_EQ(preset["options"], presets[i].value("options", Json::object()));
      EXPECT_EQ(preset["colors"], presets[i].value("colors", Json::object()));
    }
    for (const Json& option : placed["options"]) {
      EXPECT_EQ(option["value"], option["default"]) << option;
      EXPECT_TRUE(option["group"] == "layout" || option["group"] == "feel") << option;
    }

    // Each preset names only options and slots the toy has, and choosing it shows its values.
    const std::string id = placed["id"];
    for (const Json& preset : placed["presets"]) {
      SCOPED_TRACE(preset["id"].get<std::string>());
      for (const auto& [option, value] : preset["options"].items()) {
        EXPECT_FALSE(entry(placed["options"], option).is_null()) << option;
      }
      for (const auto& [slot, value] : preset["colors"].items()) {
        EXPECT_FALSE(entry(placed["colors"], slot).is_null()) << slot;
      }
      request(Json{{"kind", "preset"},
                   {"id", id},
                   {"options", preset["options"]},
                   {"colors", preset["colors"]}});
      EXPECT_FALSE(wait_for(id, [&](const Json& now) {
                     const Json options = values(now["options"]);
                     const Json colors = values(now["colors"]);
                     for (const auto& [key, value] : preset["options"].items()) {
                       if (options[key] != value) return false;
                     }
                     for (const auto& [key, value] : preset["colors"].items()) {
                       if (colors[key] != value) return false;
                     }
                     return true;
                   }).is_null());
    }
  }
}

// A command on the spinner, and the option values, colours and "glow" switch it leaves.
struct PartsCase {
  const char* name;
  Json command;  // "id" is filled in
  Json options;  // expected values of the named options
  Json colors;   // expected values of the named slots
  bool glow;
  bool ok;
};

TEST_F(StandinToyParts, CommandsChangeTheToyInTheNextState) {
  const std::string id = add("spinner");
  const Json start = toy(id);
  EXPECT_EQ(values(start["options"]), (Json{{"arms", 3}, {"bearing", "steel"}, {"drag", 30}}));
  EXPECT_EQ(entry(start["actions"], "glow")["checked"], false);
  EXPECT_FALSE(entry(start["actions"], "spin").contains("checked"));

  const PartsCase cases[] = {
      {"options", Json{{"kind", "options"}, {"options", {{"arms", 4}, {"drag", 12.5}}}},
       Json{{"arms", 4}, {"drag", 12.5}}, Json::object(), false, true},
      {"options out of bounds, unknown and unsuited",
       Json{{"kind", "options"},
            {"options", {{"arms", 9}, {"bearing", "gravel"}, {"drag", "fast"}, {"wings", 2}}}},
       Json{{"arms", 6}, {"bearing", "steel"}, {"drag", 12.5}}, Json::object(), false, true},
      {"int option given a fraction", Json{{"kind", "options"}, {"options", {{"arms", 4.4}}}},
       Json{{"arms", 4}}, Json::object(), false, true},
      {"colors", Json{{"kind", "colors"}, {"colors", {{"body", "#ABCDEF"}, {"fins", "#000000"}}}},
       Json::object(), Json{{"body", "#ABCDEF"}, {"caps", "#f1faee"}}, false, true},
      {"preset with colours back to default",
       Json{{"kind", "preset"},
            {"options", {{"arms", 5}, {"bearing", nullptr}}},
            {"colors", {{"body", "#ffc93c"}, {"caps", "#ff6a3d"}, {"weights", nullptr}}}},
       Json{{"arms", 5}, {"bearing", "steel"}},
       Json{{"body", "#ffc93c"}, {"caps", "#ff6a3d"}, {"weights", "#457b9d"}}, false, true},
      {"colour back to default", Json{{"kind", "colors"}, {"colors", {{"body", nullptr}}}},
       Json::object(), Json{{"body", "#e63946"}, {"caps", "#ff6a3d"}}, false, true},
      {"switch action", Json{{"kind", "action"}, {"action", "glow"}}, Json{{"arms", 5}},
       Json::object(), true, true},
      {"one-shot action", Json{{"kind", "action"}, {"action", "spin"}}, Json::object(),
       Json::object(), true, true},
      {"switch action again", Json{{"kind", "action"}, {"action", "glow"}}, Json::object(),
       Json::object(), false, true},
      {"unknown action", Json{{"kind", "action"}, {"action", "dance"}}, Json::object(),
       Json::object(), false, false},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json command = c.command;
    command["id"] = id;
    const Json reply = request(command);
    EXPECT_EQ(reply["ok"], c.ok) << reply;
    const Json now = wait_for(id, [&](const Json& t) {
      const Json options = values(t["options"]);
      const Json colors = values(t["colors"]);
      for (const auto& [key, value] : c.options.items()) {
        if (!json_strict_equal(options[key], value)) return false;
      }
      for (const auto& [key, value] : c.colors.items()) {
        if (colors[key] != value) return false;
      }
      return entry(t["actions"], "glow")["checked"] == c.glow;
    });
    EXPECT_FALSE(now.is_null()) << toy(id);
  }
  // The one-shot action keeps no state, and the action list keeps its order.
  const Json actions = toy(id)["actions"];
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0], (Json{{"id", "spin"}, {"label", "Spin"}}));
}

TEST_F(StandinToyParts, AddAndPreviewTakeTheLookAndThePreviewTakesCommands) {
  const Json look{{"options", {{"detents", 12}}},
                  {"colors", {{"base", "#000000"}}},
                  {"rotation", {0, 0.6, 0, 0.8}}};
  const Json placed = toy(add("knob", look));
  EXPECT_EQ(values(placed["options"])["detents"], 12);
  EXPECT_EQ(values(placed["colors"])["base"], "#000000");
  EXPECT_EQ(placed["rotation"], (Json{0, 0.6, 0, 0.8}));

  ASSERT_EQ(request(Json{{"kind", "preview"}, {"type", "popit"}, {"look", look}})["ok"], true);
  Json preview;
  ASSERT_TRUE(eventually([&] {
    preview = current_snapshot(*engine_)["state"]["preview"];
    return preview.is_object() && preview["type"] == "popit";
  }));
  // A decimal id of its own, the catalogue's look, and the look's rotation.
  const std::string preview_id = preview["id"];
  EXPECT_EQ(preview_id.find_first_not_of("0123456789"), std::string::npos) << preview_id;
  EXPECT_NE(preview_id, placed["id"]);
  EXPECT_EQ(preview["presets"].size(), 4u);
  EXPECT_EQ(preview["rotation"], look["rotation"]);

  ASSERT_EQ(request(Json{{"kind", "preset"},
                         {"id", preview_id},
                         {"options", {{"columns", 3}, {"rows", 3}}},
                         {"colors", {{"row-1", "#ffb3c6"}}}})["ok"],
            true);
  EXPECT_FALSE(wait_for(preview_id, [](const Json& t) {
                 return values(t["options"])["columns"] == 3 &&
                        values(t["colors"])["row-1"] == "#ffb3c6";
               }).is_null());
  // The preview is not on the desk: no undo step was made for it.
  const Json state = current_snapshot(*engine_)["state"];
  EXPECT_EQ(state["toys"].size(), 1u);
}

TEST_F(StandinToyParts, RegisteredToysTakeTheirDefinitionsLook) {
  const Json definition = Json::parse(R"({
    "id": "comet", "behavior": "ball", "name": "Comet", "model_path": "/nowhere/model.glb",
    "appearance": {"slots": [{"id": "shell", "label": "Shell"}, {"id": "tail"}],
                   "presets": [{"id": "ice", "label": "Ice", "colors": {"shell": "#aaddff"}}]},
    "defaults": {"colors": {"shell": "#ff8800"}, "options": {"bounce": 80}}})");
  ASSERT_EQ(request(Json{{"kind", "register_content"}, {"definition", definition}})["ok"], true);
  const Json comet = toy(add("comet"));
  EXPECT_EQ(values(comet["options"]), (Json{{"bounce", 80}}));
  EXPECT_EQ(
      entry(comet["colors"], "shell"),
      (Json{{"default", "#ff8800"}, {"id", "shell"}, {"label", "Shell"}, {"value", "#ff8800"}}));
  EXPECT_EQ(entry(comet["colors"], "tail")["label"], "tail");
  EXPECT_EQ(
      comet["presets"],
      Json::parse(R"([{"colors":{"shell":"#aaddff"},"id":"ice","label":"Ice","options":{}}])"));
  EXPECT_EQ(entry(comet["actions"], "throw")["label"], "Throw");

  // A type it knows nothing of still comes with the four lists, empty.
  const Json unknown = toy(add("mystery-box"));
  for (const char* list : {"options", "colors", "presets", "actions"}) {
    EXPECT_EQ(unknown[list], Json::array()) << list;
  }
}

}  // namespace
}  // namespace tumblora
