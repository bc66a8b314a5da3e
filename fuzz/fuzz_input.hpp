// Helpers shared by the fuzz harnesses: the input as text, split into the documents a harness
// feeds the program, and a scratch folder that lives as long as the fuzzing process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora::fuzzing {

// Separates the documents of one input (ASCII record separator: rare in the formats fuzzed).
inline constexpr char kPartSeparator = '\x1e';

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first `count` - 1 separators cut the input; missing parts are empty.
inline std::vector<std::string_view> split_parts(std::string_view text, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t cut = text.find(kPartSeparator);
    if (cut == std::string_view::npos) break;
    parts.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  parts.push_back(text);
  parts.resize(count);
  return parts;
}

// The documents joined as split_parts reads them (for the seed builders).
inline std::string join_parts(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += kPartSeparator;
    joined += parts[i];
  }
  return joined;
}

// A fresh folder under the system's temporary folder, removed at exit.
const std::filesystem::path& scratch_folder();

// Writes the bytes to the file, replacing it.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tumblora::fuzzing
