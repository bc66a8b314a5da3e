/*
 * Prepares, for each toy type, a template of options, colours, presets and actions from which new
 * toys can start. Built-in definitions are loaded first, then those of the content index, and
 * later calls to learn can add or replace more. Each definition is joined with the behaviour
 * table: the behaviour supplies options and actions, the definition supplies colour slots, presets
 * and its own defaults. Values that don't fit are replaced or skipped, so incomplete definitions
 * still give a kit with all four lists.
 */
#include "toy_kits.hpp"

#include <regex>

#include "content/builtin_catalog.hpp"
#include "support/json_store.hpp"

namespace tumblora::standin {

namespace {

bool is_color(const Json& value) {
  static const std::regex kColor("#[0-9a-fA-F]{6}");
  // regex_match must cover the whole string, so "#12ab9F" passes while "#fff" and "#12ab9F00" do
  // not.
  return value.is_string() && std::regex_match(value.get_ref<const std::string&>(), kColor);
}

const Json& list_or_empty(const Json& value) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json kEmpty = Json::array();
  return value.is_array() ? value : kEmpty;
}

Json object_or_empty(const Json& value) {
  return value.is_object() ? value : Json::object();
}

// Whether a value may stand as an option's value: a number for "int" and "range", one of the
// offered choice ids for any other kind.
bool suits(const Json& option, const Json& value) {
  // A missing default arrives as null, which is neither a number nor a string, so it never suits
  // and the table's own default stays.
  const Json& kind = member_or_null(option, "kind");
  if (kind == "int" || kind == "range") return value.is_number();
  if (!value.is_string()) return false;
  for (const Json& choice : list_or_empty(member_or_null(option, "choices"))) {
    if (json_strict_equal(member_or_null(choice, "id"), value)) return true;
  }
  return false;
}

}  // namespace

// The table must be parsed before the first add, which reads it. Index definitions come after the
// built-in ones, so an index toy with the same id replaces the built-in kit.
ToyKits::ToyKits(const std::filesystem::path& content_index)
    : table_(Json::parse(behavior_table_text())) {
  const Json catalog = Json::parse(builtin_catalog_text());
  for (const Json& toy : list_or_empty(member_or_null(catalog, "toys"))) {
    const Json& id = member_or_null(toy, "id");
    if (id.is_string()) add(id.get<std::string>(), toy);
  }
  if (content_index.empty()) return;
  if (const auto index = read_json_file(content_index)) {
    for (const Json& definition : list_or_empty(member_or_null(*index, "toys"))) learn(definition);
  }
}

void ToyKits::learn(const Json& definition) {
  const Json& id = member_or_null(definition, "id");
  // A definition without a string id is ignored, as there is no type to file it under.
  if (id.is_string()) add(id.get<std::string>(), definition);
}

// Builds the whole kit anew and stores it under the type, so nothing from an earlier definition is
// merged in.
void ToyKits::add(const std::string& type, const Json& definition) {
  static const Json kNone;
  const Json& behavior_name = member_or_null(definition, "behavior");
  const Json& behavior =
      behavior_name.is_string()
          ? member_or_null(table_.at("behaviors"), behavior_name.get_ref<const std::string&>())
          : kNone;
  const Json& appearance = member_or_null(definition, "appearance");
  const Json& defaults = member_or_null(definition, "defaults");
  const Json& default_options = member_or_null(defaults, "options");
  const Json& default_colors = member_or_null(defaults, "colors");
  const Json& builtin_colors = member_or_null(table_.at("colors"), type);
  const Json& fallback = table_.at("fallbackColors");

  Json options = Json::array();
  // Each option is taken by value, since its default and value are changed here and the shared
  // table must stay as it was.
  for (Json option : list_or_empty(member_or_null(behavior, "options"))) {
    const std::string id = option["id"].get<std::string>();
    if (const Json& given = member_or_null(default_options, id); suits(option, given)) {
      option["default"] = given;
    }
    // Set after the default is settled, so a new toy starts at the definition's default where that
    // was accepted.
    option["value"] = option["default"];
    options.push_back(std::move(option));
  }

  Json colors = Json::array();
  for (const Json& slot : list_or_empty(member_or_null(appearance, "slots"))) {
    const Json& id = member_or_null(slot, "id");
    if (!id.is_string()) continue;
    const std::string& name = id.get_ref<const std::string&>();
    // Tries the definition's default, then the built-in colour for this type and slot, then the
    // fallback list; the first valid colour wins.
    Json color = member_or_null(default_colors, name);
    if (!is_color(color)) color = member_or_null(builtin_colors, name);
    // The index counts slots already added, so slots skipped for a bad id use up no colour. With
    // four fallback colours, the sixth slot has index 5 % 4 = 1 and takes the second.
    if (!is_color(color)) color = fallback[colors.size() % fallback.size()];
    const Json& label = member_or_null(slot, "label");
    colors.push_back(Json{{"default", color},
                          {"id", id},
                          {"label", label.is_string() ? label : id},
                          {"value", color}});
  }

  Json presets = Json::array();
  for (const Json& preset : list_or_empty(member_or_null(appearance, "presets"))) {
    const Json& id = member_or_null(preset, "id");
    if (!id.is_string()) continue;
    const Json& label = member_or_null(preset, "label");
    // Missing or malformed members become empty objects, so readers of a preset can rely on both
    // being objects.
    presets.push_back(Json{{"colors", object_or_empty(member_or_null(preset, "colors"))},
                           {"id", id},
                           {"label", label.is_string() ? label : id},
                           {"options", object_or_empty(member_or_null(preset, "options"))}});
  }

  Json actions = Json::array();
  for (const Json& action : list_or_empty(member_or_null(behavior, "actions"))) {
    actions.push_back(action);
  }
  kits_[type] = Json{{"actions", std::move(actions)},
                     {"colors", std::move(colors)},
                     {"options", std::move(options)},
                     {"presets", std::move(presets)}};
}

// Returns a copy, so changes made to one toy never reach the stored kit or other toys. An unknown
// type gets four empty lists rather than an error.
Json ToyKits::fresh(const std::string& type) const {
  if (auto kit = kits_.find(type); kit != kits_.end()) return kit->second;
  return Json{{"actions", Json::array()},
              {"colors", Json::array()},
              {"options", Json::array()},
              {"presets", Json::array()}};
}

}  // namespace tumblora::standin
