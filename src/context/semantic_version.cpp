/*
 * Takes a version text apart from the right: build after "+", pre-release after "-", then three
 * numbers, each cut shortening what the next step sees. The result is all or nothing, since the
 * first part that breaks its rule ends the parse with no value.
 */
#include "context/semantic_version.hpp"

#include <charconv>

namespace tumblora {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::optional<uint64_t> parse_number(std::string_view text) {
  // "0" is accepted but "01" is not. The digit check comes first because from_chars would also
  // take a minus sign in some integer types and stop quietly at a foreign character.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number above the uint64_t range gives an error here instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    // For the last part dot is npos, so the length is a huge number that substr clamps to the end
    // of the text.
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!letter && !is_digit(c) && c != '-') return false;
    }
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part must go first because it may itself hold a "-": in "1.0.0+a-b" a search for the
  // dash would otherwise split the build.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = parse_number(text.substr(0, first));
  const auto minor = parse_number(text.substr(first + 1, second - first - 1));
  const auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace tumblora
