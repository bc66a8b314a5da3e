/*
 * Decides whether a JSON command from the page may go to the engine. The command's "kind" picks a
 * row in a fixed table, which holds the other keys that kind may carry and a rule over their
 * values; a surplus key or a failing rule refuses the whole command. The rules are built from
 * small checks that take a pointer to one value, with null for a missing key, so a lookup feeds
 * straight into a check and an absent required key fails by itself. Apart from the table, nothing
 * is kept between calls.
 */
#include "protocol/engine_command.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tumblora {

// The pointer leads into `object`, so it holds only while that object lives and is not changed. A
// key present with a JSON null gives a non-null pointer, which lets callers tell it from an absent
// key.
const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The digits stay text and are not parsed here: 24 of them would overflow a 64-bit integer.
// Leading zeros pass, a JSON number does not.
bool valid_toy_id(const Json* value) {
  if (!value || !value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  return !text.empty() && text.size() <= 24 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_slug(std::string_view text, size_t max_bytes) {
  if (text.empty() || text.size() > max_bytes) return false;
  // True while the last byte read was a letter or digit. A hyphen is accepted only then, which
  // rules out a leading or doubled one, and the final value rules out a trailing one: "red-ball-2"
  // passes, "a--b" stops at the second hyphen, "a-" ends with false.
  bool run_open = false;
  for (char c : text) {
    if (c == '-') {
      if (!run_open) return false;
      run_open = false;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      run_open = true;
    } else {
      return false;
    }
  }
  return run_open;
}

bool valid_toy_type(const Json* value) {
  return value && value->is_string() && is_slug(value->get_ref<const std::string&>(), 64);
}

bool number_in_range(const Json* value, double min, double max) {
  if (!value || !value->is_number()) return false;
  const double number = value->get<double>();
  return std::isfinite(number) && min <= number && number <= max;
}

bool valid_boolean(const Json* value) { return value && value->is_boolean(); }

bool valid_action_name(const Json* value) {
  if (!value || !value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  return !text.empty() && text.size() <= 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

bool valid_rotation(const Json* value) {
  if (!value || !value->is_array() || value->size() != 4) return false;
  double q[4];
  for (size_t i = 0; i < 4; ++i) {
    const Json& element = (*value)[i];
    if (!element.is_number()) return false;
    q[i] = element.get<double>();
    if (!std::isfinite(q[i]) || std::fabs(q[i]) > 2.0) return false;
  }
  const double squared = ((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3];
  // Unit length is not required, only a length far enough from zero to give a direction: 0, 0, 0,
  // 1 passes with length 1 and 2, 2, 2, 2 with length 4, while four zeros fail.
  return std::sqrt(squared) > 0.01;
}

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_colour_text(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // The size test has to come first, so that `begin() + 1` is never formed on an empty text.
  return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex_digit);
}

// A number from -1000 to 1000 or a slug of up to 40 bytes; a boolean, array or object fails.
bool is_option_value(const Json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    return std::isfinite(number) && std::fabs(number) <= 1000.0;
  }
  return value.is_string() && is_slug(value.get_ref<const std::string&>(), 40);
}

bool valid_map(const Json* value, bool empty_allowed, bool null_allowed,
               bool (*valid_value)(const Json&)) {
  if (!value || !value->is_object()) return false;
  if (value->size() > 16 || (value->empty() && !empty_allowed)) return false;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (!is_slug(it.key(), 64)) return false;
    // A null never reaches `valid_value`; `null_allowed` alone decides it. So {"body": null}
    // passes as the map of a "colors" command and fails inside a look.
    if (it.value().is_null() ? !null_allowed : !valid_value(it.value())) return false;
  }
  return true;
}

}  // namespace

bool valid_colors(const Json* value, bool empty_allowed, bool null_allowed) {
  return valid_map(value, empty_allowed, null_allowed, is_colour_text);
}

bool valid_options(const Json* value, bool empty_allowed, bool null_allowed) {
  return valid_map(value, empty_allowed, null_allowed, is_option_value);
}

bool valid_look(const Json* value) {
  // Exactly three entries, together with three lookups that each fail on a missing key, leave no
  // room for an unknown key.
  if (!value || !value->is_object() || value->size() != 3) return false;
  return valid_colors(find_member(*value, "colors"), true, false) &&
         valid_options(find_member(*value, "options"), true, false) &&
         valid_rotation(find_member(*value, "rotation"));
}

// Finds only surplus keys; a missing one is left to the kind's rule. An "undo" with an "id" fails
// here, while a "size" without a "scale" passes here and fails in `scale_ok`.
bool only_keys(const Json& command, const std::vector<std::string_view>& keys) {
  for (auto it = command.begin(); it != command.end(); ++it) {
    const std::string& key = it.key();
    if (key != "kind" && std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
  }
  return true;
}

namespace {

// The two halves must agree: a key that `rules` demands but `keys` lacks would make the kind
// impossible to send, and an optional key has to be listed too. The views point at string
// literals, which outlive the table.
struct KindRules {
  std::vector<std::string_view> keys;
  std::function<bool(const Json&)> rules;
};

const Json* at(const Json& command, std::string_view key) { return find_member(command, key); }

bool scale_ok(const Json& c) { return number_in_range(at(c, "scale"), 0.5, 2.5); }
bool volume_ok(const Json& c) { return number_in_range(at(c, "volume"), 0.0, 1.0); }
bool id_ok(const Json& c) { return valid_toy_id(at(c, "id")); }
// Only absence is optional: a "look" present as null reaches `valid_look` and fails.
bool optional_look_ok(const Json& c) {
  const Json* look = at(c, "look");
  return !look || valid_look(look);
}
bool no_rules(const Json&) { return true; }

const std::map<std::string, KindRules, std::less<>>& kind_table() {
  static const std::map<std::string, KindRules, std::less<>> table{
      {"add",
       {{"type", "scale", "volume", "sound", "look"},
        [](const Json& c) {
          return valid_toy_type(at(c, "type")) && scale_ok(c) && volume_ok(c) &&
                 valid_boolean(at(c, "sound")) && optional_look_ok(c);
        }}},
      {"size", {{"id", "scale"}, [](const Json& c) { return id_ok(c) && scale_ok(c); }}},
      {"bump", {{"enabled"}, [](const Json& c) { return valid_boolean(at(c, "enabled")); }}},
      {"gravity", {{"enabled"}, [](const Json& c) { return valid_boolean(at(c, "enabled")); }}},
      {"undo", {{}, no_rules}},
      {"clear", {{}, no_rules}},
      {"state", {{}, no_rules}},
      {"quit", {{}, no_rules}},
      {"audio",
       {{"id", "volume", "sound"},
        [](const Json& c) { return id_ok(c) && volume_ok(c) && valid_boolean(at(c, "sound")); }}},
      {"master",
       {{"enabled", "volume"},
        [](const Json& c) { return valid_boolean(at(c, "enabled")) && volume_ok(c); }}},
      {"reveal", {{"id"}, id_ok}},
      {"remove", {{"id"}, id_ok}},
      {"duplicate", {{"id"}, id_ok}},
      {"action",
       {{"id", "action"}, [](const Json& c) { return id_ok(c) && valid_action_name(at(c, "action")); }}},
      {"colors",
       {{"id", "colors"},
        [](const Json& c) { return id_ok(c) && valid_colors(at(c, "colors"), false, true); }}},
      {"preset",
       {{"id", "options", "colors"},
        [](const Json& c) {
          // Both maps must be present but either may be empty, unlike in "colors" and "options",
          // where an empty map fails.
          return id_ok(c) && valid_options(at(c, "options"), true, true) &&
                 valid_colors(at(c, "colors"), true, true);
        }}},
      {"options",
       {{"id", "options"},
        [](const Json& c) { return id_ok(c) && valid_options(at(c, "options"), false, true); }}},
      {"orient",
       {{"id", "rotation"},
        [](const Json& c) { return id_ok(c) && valid_rotation(at(c, "rotation")); }}},
      {"hide_all", {{"hidden"}, [](const Json& c) { return valid_boolean(at(c, "hidden")); }}},
      {"visibility",
       {{"id", "hidden"}, [](const Json& c) { return id_ok(c) && valid_boolean(at(c, "hidden")); }}},
      {"preview",
       {{"type", "look"},
        [](const Json& c) {
          const Json* type = at(c, "type");
          // The key must be present, yet null is accepted beside a slug; `valid_toy_type` alone
          // would refuse the null.
          return type && (type->is_null() || valid_toy_type(type)) && optional_look_ok(c);
        }}},
  };
  return table;
}

}  // namespace

bool validate_engine_command(const Json& command) {
  if (!command.is_object()) return false;
  const Json* kind = at(command, "kind");
  // `get_ref` below needs a string, so a missing or non-string kind is turned away first.
  if (!kind || !kind->is_string()) return false;
  const auto& table = kind_table();
  auto entry = table.find(kind->get_ref<const std::string&>());
  if (entry == table.end()) return false;
  if (!only_keys(command, entry->second.keys)) return false;
  return entry->second.rules(command);
}

}  // namespace tumblora
