/*
 * Keeps the list of designs in memory and writes it to disk in full after each change. Loading
 * passes every element through migration and validation, and adding or updating validates the
 * finished record before it enters the list. Changes are made in memory first and written second
 * under the same lock, so a failed write returns an error while memory keeps the change, and the
 * next successful write saves it too. A file that could not be read is set aside before it is
 * first replaced.
 */
#include "designs/designs_store.hpp"

#include <chrono>
#include <cstdint>
#include <random>

#include "designs/design_record.hpp"
#include "designs/looks.hpp"
#include "designs/unreadable_file.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

// Deeper nesting than this makes the whole file unreadable.
constexpr int kDesignsDepthLimit = 128;

const char* const kNotCustomized = "Customize this toy before saving it as a design.";
const char* const kInvalidNewDesign = "This toy cannot be saved as a design.";
const char* const kUnknownDesign = "That design no longer exists.";
const char* const kInvalidDesign = "This design cannot be saved.";

std::string limit_reached_text() {
  return "You can keep up to " + std::to_string(kDesignLimit) + " designs. Delete one first.";
}

// The file's elements, or nothing when the file exists but cannot be read as a JSON array.
// A missing file is an empty list.
std::optional<Json> read_design_file(const fs::path& file, bool& unreadable) {
  unreadable = false;
  std::error_code ignored;
  // symlink_status does not follow links, so a link to a missing target counts as an existing file
  // and ends up unreadable, not as an empty list.
  if (fs::symlink_status(file, ignored).type() == fs::file_type::not_found) return std::nullopt;
  // Set before the attempt and cleared only after a full parse, so each early return below reports
  // the file as unreadable.
  unreadable = true;
  const auto bytes = read_file_bytes(file);
  if (!bytes) return std::nullopt;
  auto parsed = parse_json_limited(*bytes, kDesignsDepthLimit);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  unreadable = false;
  return parsed;
}

// Eight random bytes become 16 lower-case hex characters, which fits the id rule of 8 to 32
// lower-case letters and digits. The byte 0xA7, for example, adds "a7".
std::string new_design_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device source;
  std::string id;
  for (int i = 0; i < 8; ++i) {
    const auto byte = static_cast<uint8_t>(source() & 0xFF);
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0F];
  }
  return id;
}

int64_t milliseconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives 0 instead of a negative time.
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

Json summary_json(const Json& toy) {
  Json texts = Json::array();
  for (auto& text : design_summary(toy)) texts.push_back(std::move(text));
  return texts;
}

// Writes the whole list; the caller holds the lock.
std::optional<std::string> write_records(Designs& designs) {
  // The flag is cleared only once the old file has been kept. If that fails nothing is written,
  // and the next change tries again.
  if (designs.keep_file_before_write) {
    if (auto error = keep_unreadable_file(designs.path)) return error;
    designs.keep_file_before_write = false;
  }
  return save_json_atomic(designs.path, designs.records);
}

}  // namespace

Designs::Designs(fs::path file) : path(std::move(file)) {
  bool unreadable = false;
  const auto elements = read_design_file(path, unreadable);
  keep_file_before_write = unreadable;
  if (!elements) return;
  for (const Json& element : *elements) {
    // The limit counts accepted records, not elements read: with 70 elements of which the first 10
    // are invalid, the other 60 are loaded.
    if (records.size() >= kDesignLimit) break;
    Json record = migrate_design(element);
    if (validate_design(record)) records.push_back(std::move(record));
  }
}

std::unique_ptr<Designs> load_designs(const fs::path& file) {
  return std::make_unique<Designs>(file);
}

Json list_designs(const Designs& designs) noexcept {
  // The copy is finished before the guard lets go, so the caller gets a list that later changes do
  // not touch.
  std::lock_guard guard(designs.lock);
  return designs.records;
}

std::optional<Json> get_design(const Designs& designs, const Json& id) noexcept {
  std::lock_guard guard(designs.lock);
  for (const Json& record : designs.records) {
    if (json_strict_equal(member_or_null(record, "id"), id)) return record;
  }
  return std::nullopt;
}

NewDesign add_design(Designs& designs, const Json& toy, const Json& name,
                     const std::optional<std::string>& image) noexcept {
  Json look = look_from_toy(toy);
  const Json& scale = member_or_null(toy, "scale");
  // A different size alone is enough to save: a toy with a default look at scale 1.2 passes, while
  // the same toy at exactly 1.0 is refused.
  if (!look_customized(look) && scale.is_number() && scale.get<double>() == 1.0) {
    return {std::nullopt, kNotCustomized};
  }

  std::lock_guard guard(designs.lock);
  // Checked under the same lock as the insertion, so the list cannot fill up in between.
  if (designs.records.size() >= kDesignLimit) return {std::nullopt, limit_reached_text()};

  std::string design_name = normalize_design_name(name);
  // A name of white space alone normalizes to the empty text, which validation would refuse.
  if (design_name.empty()) design_name = "My design";
  Json record = {
      {"id", new_design_id()},
      {"name", std::move(design_name)},
      {"type", member_or_null(toy, "type")},
      {"scale", scale},
      {"look", std::move(look)},
      {"summary", summary_json(toy)},
      {"created", milliseconds_since_epoch()},
  };
  if (image) record["image"] = *image;
  if (!validate_design(record)) return {std::nullopt, kInvalidNewDesign};

  // The list receives a copy because the record itself is returned to the caller.
  designs.records.insert(designs.records.begin(), record);
  if (auto error = write_records(designs)) return {std::nullopt, std::move(*error)};
  return {std::move(record), std::string()};
}

std::optional<std::string> update_design(Designs& designs, const Json& id, const Json& toy,
                                         const Json& scale,
                                         const std::optional<std::string>& image) noexcept {
  std::lock_guard guard(designs.lock);
  const Json& type = member_or_null(toy, "type");
  auto found = designs.records.end();
  for (auto it = designs.records.begin(); it != designs.records.end(); ++it) {
    // The type must match as well, so a toy of one type cannot overwrite a design of another.
    if (json_strict_equal(member_or_null(*it, "id"), id) &&
        json_strict_equal(member_or_null(*it, "type"), type)) {
      found = it;
      break;
    }
  }
  if (found == designs.records.end()) return kUnknownDesign;

  Json look = look_from_toy(toy);
  // The changes go into a copy, so a record that fails validation leaves the stored design as it
  // was. Its id, name, type and creation time carry over.
  Json record = *found;
  // A scale that is not a number keeps the saved one.
  if (scale.is_number()) record["scale"] = scale;
  record["summary"] = summary_json(toy);
  // A look back at its defaults drops the picture. A customized look without a new thumbnail keeps
  // the old picture.
  if (!look_customized(look)) {
    record.erase("image");
  } else if (image) {
    record["image"] = *image;
  }
  record["look"] = std::move(look);
  if (!validate_design(record)) return kInvalidDesign;

  *found = std::move(record);
  return write_records(designs);
}

std::optional<std::string> delete_design(Designs& designs, const Json& id) noexcept {
  std::lock_guard guard(designs.lock);
  Json kept = Json::array();
  for (Json& record : designs.records) {
    // Kept records are moved out, which leaves emptied values in the old list until the assignment
    // below replaces it; nothing may return or read the list before then.
    if (!json_strict_equal(member_or_null(record, "id"), id)) kept.push_back(std::move(record));
  }
  designs.records = std::move(kept);
  return write_records(designs);
}

}  // namespace tumblora
