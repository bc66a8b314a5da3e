// Semantic-version precedence: numbers compared as numbers, a pre-release below its release,
// pre-release identifiers compared one by one, build metadata ignored.
#pragma once

#include <compare>
#include <string_view>

#include "context/semantic_version.hpp"

namespace tumblora {

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// Whether `candidate` is a valid version strictly newer than `running` (also a valid version).
bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace tumblora
