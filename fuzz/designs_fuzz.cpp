// designs.json as the store loads it, then design edits from the page and the engine applied to
// the store: a second document (after the part separator) is a JSON array of edits
// {"op": "add" | "update" | "delete", "toy", "name", "id", "scale", "image"}. Whatever the store
// saved must load back as the same list, and an unreadable file must be kept beside it.
#include <filesystem>

#include "designs/design_record.hpp"
#include "designs/designs_store.hpp"
#include "fuzz_input.hpp"

using namespace tumblora;
namespace fs = std::filesystem;

namespace {

std::optional<std::string> image_of(const Json& edit) {
  const Json& image = member_or_null(edit, "image");
  if (image.is_string()) return image.get<std::string>();
  return std::nullopt;
}

// Applies one edit; true when the store saved the list (an unreadable file is kept only then).
bool apply(Designs& designs, const Json& edit) {
  const std::string op =
      member_or_null(edit, "op").is_string() ? edit["op"].get<std::string>() : "";
  const Json& toy = member_or_null(edit, "toy");
  if (op == "add")
    return add_design(designs, toy, member_or_null(edit, "name"), image_of(edit))
        .record.has_value();
  if (op == "update") {
    return !update_design(designs, member_or_null(edit, "id"), toy, member_or_null(edit, "scale"),
                          image_of(edit));
  }
  if (op == "delete") return !delete_design(designs, member_or_null(edit, "id"));
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzzing::split_parts(fuzzing::as_text(data, size), 2);
  const fs::path folder = fuzzing::scratch_folder() / "designs";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "designs.json";
  fuzzing::write_file(file, parts[0]);

  auto designs = load_designs(file);
  const Json loaded = list_designs(*designs);
  if (loaded.size() > kDesignLimit) __builtin_trap();
  for (const Json& record : loaded) {
    if (!validate_design(record)) __builtin_trap();
  }
  const bool keep = designs->keep_file_before_write;

  const auto edits = parse_json_limited(parts[1]);
  if (!edits || !edits->is_array() || edits->empty()) return 0;
  bool saved_once = false;
  for (const Json& edit : *edits) saved_once = apply(*designs, edit) || saved_once;

  const Json saved = list_designs(*designs);
  if (!json_strict_equal(list_designs(*load_designs(file)), saved)) __builtin_trap();
  if (keep && saved_once && !fs::exists(folder / "designs.json.bad")) __builtin_trap();
  return 0;
}
