/*
 * Orders semantic versions and answers whether one version text is newer than another.
 * `is_newer_version` parses both texts and passes them to `compare_versions`, which settles on the
 * first differing number and looks at pre-releases only when all three match. Pre-release pieces
 * are views into the versions being compared, so they must not outlive them.
 */
#include "updates/version_order.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace tumblora {

namespace {

std::vector<std::string_view> identifiers(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    // Without a further dot the count is still huge and `substr` clamps it to the end, giving the
    // last piece: "rc.1" yields "rc" and "1".
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool numeric(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric identifiers have no leading zeros, so a longer one is larger.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = numeric(a);
  const bool b_numeric = numeric(b);
  if (a_numeric && b_numeric) {
    // Digits are never converted, so long identifiers cannot overflow: "9" is below "10" because
    // one digit is fewer than two.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below a textual one: 1.0.0-1 comes before 1.0.0-alpha.
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto a_ids = identifiers(a.pre_release);
  const auto b_ids = identifiers(b.pre_release);
  for (size_t i = 0; i < a_ids.size() && i < b_ids.size(); ++i) {
    if (auto order = compare_identifiers(a_ids[i], b_ids[i]); order != 0) return order;
  }
  // When the shared identifiers are equal the longer list wins: alpha is below alpha.1.
  return a_ids.size() <=> b_ids.size();
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
  const auto candidate_version = parse_semantic_version(candidate);
  const auto running_version = parse_semantic_version(running);
  // An unreadable version on either side counts as not newer.
  if (!candidate_version || !running_version) return false;
  return compare_versions(*candidate_version, *running_version) == std::strong_ordering::greater;
}

}  // namespace tumblora
