// Semantic versions (major.minor.patch with optional pre-release and build parts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // without the leading "-"
  std::string build;        // without the leading "+"
};

// Numbers without leading zeros; pre-release and build are dot-separated non-empty identifiers of
// ASCII letters, digits and "-", numeric pre-release identifiers without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace tumblora
