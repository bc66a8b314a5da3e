/*
 * Cuts the text at its dots and turns each piece into a 64-bit number, giving up at the first
 * piece that fails.
 */
#include "content/version.hpp"

#include <limits>

namespace tumblora {

namespace {

std::optional<uint64_t> parse_version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap: with 1844674407370955161 held, a 5
    // still fits and a 6 is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  uint64_t parts[3];
  size_t count = 0;
  for (;;) {
    const size_t dot = text.find('.');
    // Refuses a fourth part before it is written past the array.
    if (count == 3) return std::nullopt;
    const auto value = parse_version_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (count != 3) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

}  // namespace tumblora
