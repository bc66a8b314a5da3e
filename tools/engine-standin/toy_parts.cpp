/*
 * Edits a toy's JSON in place and silently skips whatever does not fit. Options and colours share
 * one walk over the toy's entries, which pairs each entry with the change named by its id and
 * hands both to a setter that checks the value before storing it. A look runs through those same
 * two paths and then adds its rotation, while actions are looked up separately by id.
 */
#include "toy_parts.hpp"

#include <cmath>
#include <cstdint>
#include <regex>

namespace tumblora::standin {

namespace {

bool is_color(const Json& value) {
  // The whole text has to match, so "#12ab3" and "#11223344" are both refused.
  static const std::regex kColor("#[0-9a-fA-F]{6}");
  return value.is_string() && std::regex_match(value.get_ref<const std::string&>(), kColor);
}

bool offers(const Json& option, const Json& value) {
  const Json& choices = member_or_null(option, "choices");
  if (!choices.is_array()) return false;
  for (const Json& choice : choices) {
    if (json_strict_equal(member_or_null(choice, "id"), value)) return true;
  }
  return false;
}

// The value an option takes for `given`, or null when it does not suit the option.
Json option_value(const Json& option, const Json& given) {
  const Json& kind = member_or_null(option, "kind");
  // Any kind other than "int" or "range", even a missing one, is treated as a choice from a list.
  if (kind != "int" && kind != "range") return offers(option, given) ? given : Json();
  if (!given.is_number()) return Json();
  const double number = given.get<double>();
  const Json& min = member_or_null(option, "min");
  const Json& max = member_or_null(option, "max");
  // Limits come before rounding: with a "max" of 10, an "int" given 12.7 becomes 10, while 2.5
  // within the limits rounds away from zero to 3.
  if (min.is_number() && number < min.get<double>()) return min;
  if (max.is_number() && number > max.get<double>()) return max;
  if (kind == "int" && !given.is_number_integer()) {
    return static_cast<int64_t>(std::llround(number));
  }
  return given;
}

// Each entry of the toy's `list` whose "id" `changes` names: `set` given the entry and the value.
template <typename Set>
void change_entries(Json& toy, const char* list, const Json& changes, Set set) {
  if (!changes.is_object() || !toy.is_object()) return;
  Json& entries = toy[list];
  if (!entries.is_array()) return;
  for (Json& entry : entries) {
    const Json& id = member_or_null(entry, "id");
    if (!id.is_string()) continue;
    const auto given = changes.find(id.get_ref<const std::string&>());
    // A null change is replaced by the entry's default, which then passes the same checks as a
    // given value.
    if (given == changes.end()) continue;
    set(entry, given->is_null() ? entry["default"] : *given);
  }
}

bool is_rotation(const Json& value) {
  if (!value.is_array() || value.size() != 4) return false;
  double length = 0;
  for (const Json& component : value) {
    if (!component.is_number()) return false;
    const double number = component.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 2) return false;
    length += number * number;
  }
  // Near-zero lengths give no direction: [0, 0, 0, 0.005] is refused, [0, 0, 0, 1] passes. The
  // length is only tested, so an accepted rotation is stored unnormalised.
  return std::sqrt(length) > 0.01;
}

}  // namespace

void apply_options(Json& toy, const Json& changes) {
  change_entries(toy, "options", changes, [](Json& option, const Json& given) {
    if (Json value = option_value(option, given); !value.is_null()) option["value"] = value;
  });
}

void apply_colors(Json& toy, const Json& changes) {
  change_entries(toy, "colors", changes, [](Json& slot, const Json& given) {
    if (is_color(given)) slot["value"] = given;
  });
}

void apply_look(Json& toy, const Json& look) {
  apply_options(toy, member_or_null(look, "options"));
  apply_colors(toy, member_or_null(look, "colors"));
  // Checked apart from the rest, so a refused rotation still leaves the look's options and colours
  // applied.
  if (const Json& rotation = member_or_null(look, "rotation"); is_rotation(rotation)) {
    toy["rotation"] = rotation;
  }
}

bool run_action(Json& toy, const std::string& action) {
  Json& actions = toy["actions"];
  if (!actions.is_array()) return false;
  for (Json& entry : actions) {
    if (member_or_null(entry, "id") != action) continue;
    // A switch flips; a one-shot command keeps nothing.
    if (auto checked = entry.find("checked"); checked != entry.end() && checked->is_boolean()) {
      *checked = !checked->get<bool>();
    }
    return true;
  }
  return false;
}

}  // namespace tumblora::standin
