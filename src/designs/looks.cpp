/*
 * Compares a toy's current values with the defaults listed beside them and keeps only the
 * differences. look_from_toy builds that reduced look, look_customized asks whether anything is
 * left in it, and design_summary puts the same differences into words. The helpers treat missing
 * or misshapen members as null, empty text or an empty list, so odd input yields a smaller result
 * instead of an error.
 */
#include "designs/looks.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "designs/unicode_text.hpp"
#include "protocol/engine_command.hpp"

namespace tumblora {

namespace {

// A rotation's fourth component this close to ±1 is a turn of less than about 1.15 degrees.
constexpr double kUnturnedW = 0.99995;

const Json& entries_of(const Json& toy, std::string_view key) {
  // The function returns a reference, so the empty fallback must outlive the call.
  static const Json none = Json::array();
  const Json& entries = member_or_null(toy, key);
  return entries.is_array() ? entries : none;
}

std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool option_changed(const Json& entry) {
  // An entry lacking both value and default compares null with null and counts as unchanged.
  return !json_strict_equal(member_or_null(entry, "value"), member_or_null(entry, "default"));
}

bool turned(const Json& rotation) {
  if (!rotation.is_array() || rotation.size() < 4 || !rotation[3].is_number()) return false;
  // The fourth component is the cosine of half the angle, so it nears 1 as the turn nears zero.
  // The absolute value is needed because a quaternion and its negative are the same rotation. A
  // quarter turn has about 0.707 and counts as turned.
  return std::fabs(rotation[3].get<double>()) <= kUnturnedW;
}

Json changed_options(const Json& toy) {
  Json options = Json::object();
  for (const Json& entry : entries_of(toy, "options")) {
    if (!option_changed(entry)) continue;
    // When two entries share an id, the later one wins.
    options[text_or_empty(member_or_null(entry, "id"))] = member_or_null(entry, "value");
  }
  return options;
}

Json changed_colors(const Json& toy) {
  Json colors = Json::object();
  for (const Json& entry : entries_of(toy, "colors")) {
    const Json& value = member_or_null(entry, "value");
    const Json& fallback = member_or_null(entry, "default");
    if (!value.is_string() && !fallback.is_string()) continue;
    const std::string lowered = value.is_string() ? unicode_lower(value.get<std::string>()) : "";
    // Case is ignored, so "#FF0000" against a default of "#ff0000" is no change. When only one
    // side is a text the entry counts as changed, and a value that is not a text is stored as the
    // empty text.
    if (value.is_string() && fallback.is_string() &&
        lowered == unicode_lower(fallback.get<std::string>())) {
      continue;
    }
    colors[text_or_empty(member_or_null(entry, "id"))] = lowered;
  }
  return colors;
}

std::string choice_text(const Json& entry) {
  const Json& value = member_or_null(entry, "value");
  const Json& choices = member_or_null(entry, "choices");
  if (choices.is_array()) {
    for (const Json& choice : choices) {
      if (!json_strict_equal(member_or_null(choice, "id"), value)) continue;
      const Json& label = member_or_null(choice, "label");
      if (label.is_string()) return unicode_lower(label.get<std::string>());
      // Only the first matching choice is considered; without a text label, the value itself is
      // written out below.
      break;
    }
  }
  return unicode_lower(dump_compact(value));
}

std::string measured_text(const Json& entry) {
  const Json& value = member_or_null(entry, "value");
  const Json& kind = member_or_null(entry, "kind");
  const Json& unit = member_or_null(entry, "unit");
  std::string text = value.is_number() ? summary_number(value.get<double>()) : std::string();
  // Only a range shows its unit. A range of value 1.5, unit "x" and label "Speed" reads "1.5x
  // speed"; another kind with the same members reads "1.5 speed".
  if (kind.is_string() && kind.get_ref<const std::string&>() == "range" && unit.is_string()) {
    text += unit.get_ref<const std::string&>();
  }
  text += ' ';
  text += unicode_lower(text_or_empty(member_or_null(entry, "label")));
  return text;
}

}  // namespace

Json look_from_toy(const Json& toy) {
  const Json& rotation = member_or_null(toy, "rotation");
  return Json{
      {"colors", changed_colors(toy)},
      {"options", changed_options(toy)},
      {"rotation", valid_rotation(&rotation) ? rotation : Json{0.0, 0.0, 0.0, 1.0}},
  };
}

bool look_customized(const Json& look) {
  const Json& options = member_or_null(look, "options");
  if (options.is_object() && !options.empty()) return true;
  const Json& colors = member_or_null(look, "colors");
  if (colors.is_object() && !colors.empty()) return true;
  return turned(member_or_null(look, "rotation"));
}

// Options are read from the toy again because the look keeps only ids and values, not the labels,
// units and choices the texts need. Both use option_changed, so the texts match the options kept
// in the look.
std::vector<std::string> design_summary(const Json& toy) {
  const Json look = look_from_toy(toy);
  std::vector<std::string> texts;
  for (const Json& entry : entries_of(toy, "options")) {
    if (!option_changed(entry)) continue;
    const Json& kind = member_or_null(entry, "kind");
    const bool choice = kind.is_string() && kind.get_ref<const std::string&>() == "choice";
    texts.push_back(choice ? choice_text(entry) : measured_text(entry));
  }
  if (!look["colors"].empty()) texts.emplace_back("custom colors");
  if (turned(look["rotation"])) texts.emplace_back("turned");
  return texts;
}

std::string summary_number(double value) {
  if (value - std::trunc(value) == 0) {
    // Every double of this size is a whole number; "%.0f" writes all of its digits exactly.
    char digits[400];
    // Negative zero equals 0 and is replaced, since it would print as "-0".
    std::snprintf(digits, sizeof digits, "%.0f", value == 0 ? 0.0 : value);
    return digits;
  }
  char digits[400];
  // Without a precision, to_chars writes the shortest digits that read back as the same double:
  // 0.1 gives "0.1" and 1e-7 gives "0.0000001". The smallest doubles need well over 300 characters
  // in this form, so the buffer must not be reduced to a usual number length.
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  return std::string(digits, result.ptr);
}

}  // namespace tumblora
