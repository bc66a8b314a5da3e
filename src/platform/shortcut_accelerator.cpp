/*
 * Parses a written key combination into an Accelerator and turns that into the two forms the
 * desktop takes. The parser stores a single spelling for each key, so both output functions copy
 * the key unchanged and list the modifiers in a fixed order, whatever order the text had. No state
 * is kept between calls.
 */
#include "platform/shortcut_accelerator.hpp"

#include <algorithm>
#include <cctype>

namespace tumblora {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Gives the stored spelling of a key: "H" becomes "h" and "f5" becomes "F5". A lone "f" has one
// character, so it is taken as the letter.
std::optional<std::string> key_name(std::string_view token) {
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) {
    return lower(token);
  }
  if (token.size() >= 2 && token.size() <= 3 && (token[0] == 'F' || token[0] == 'f')) {
    const std::string_view digits = token.substr(1);
    // Refusing a leading zero keeps "F05" from being a second spelling of "F5"; the digit check
    // also keeps std::stoi from throwing.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c); }) ||
        digits[0] == '0') {
      return std::nullopt;
    }
    const int number = std::stoi(std::string(digits));
    if (number >= 1 && number <= 24) return "F" + std::string(digits);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool has_key = false;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    // A leading, trailing or doubled "+" gives an empty token, as does empty text. Nothing may
    // follow the key, so "H+Ctrl" is refused.
    if (token.empty() || has_key) return std::nullopt;
    const std::string name = lower(token);
    bool* modifier = nullptr;
    if (name == "ctrl" || name == "control") modifier = &accelerator.ctrl;
    if (name == "alt") modifier = &accelerator.alt;
    if (name == "shift") modifier = &accelerator.shift;
    if (name == "super") modifier = &accelerator.super;
    if (modifier) {
      // Both names of a modifier share one flag, so "Ctrl+Control+H" counts as a repeat.
      if (*modifier) return std::nullopt;
      *modifier = true;
    } else {
      auto key = key_name(token);
      if (!key) return std::nullopt;
      accelerator.key = std::move(*key);
      has_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!has_key) return std::nullopt;
  return accelerator;
}

std::string grab_keystring(const Accelerator& accelerator) {
  std::string keystring;
  if (accelerator.ctrl) keystring += "<Control>";
  if (accelerator.alt) keystring += "<Alt>";
  if (accelerator.shift) keystring += "<Shift>";
  if (accelerator.super) keystring += "<Super>";
  return keystring + accelerator.key;
}

std::vector<std::string> menu_shortcut_keys(const Accelerator& accelerator) {
  std::vector<std::string> keys;
  if (accelerator.ctrl) keys.emplace_back("Control");
  if (accelerator.alt) keys.emplace_back("Alt");
  if (accelerator.shift) keys.emplace_back("Shift");
  if (accelerator.super) keys.emplace_back("Super");
  keys.push_back(accelerator.key);
  return keys;
}

}  // namespace tumblora
