// Application and toy version numbers: major.minor.patch, compared as numbers.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tumblora {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Exactly three parts separated by "."; each one optional "+" and then decimal digits only (leading
// zeros allowed) of a value that fits 64 bits. Anything else gives no version.
std::optional<Version> parse_version(std::string_view text);

}  // namespace tumblora
