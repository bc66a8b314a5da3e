// The designs store: at most 64 saved designs, newest first, in memory and in designs.json.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/json.hpp"

namespace tumblora {

inline constexpr size_t kDesignLimit = 64;

struct Designs {
  // Loads the file (see load_designs).
  explicit Designs(std::filesystem::path file);
  Designs(const Designs&) = delete;
  Designs& operator=(const Designs&) = delete;

  const std::filesystem::path path;

  // Guards the fields below. Taken on the main thread only, and held across the file write of a
  // change; never held while emitting or while another record's lock is held.
  mutable std::mutex lock;
  // The designs, index 0 the newest; every element passed validate_design when it was put there.
  Json records = Json::array();
  // The file existed but could not be loaded: it is kept beside itself before its first overwrite.
  bool keep_file_before_write = false;
};

// A new store from the file: the first 64 records that are valid after migration, in file order.
// A missing, unreadable or malformed file gives an empty store. Never fails; the file is not
// rewritten here.
std::unique_ptr<Designs> load_designs(const std::filesystem::path& file);

// The operations below take the lock and are noexcept: a failure while it is held ends the
// program rather than leaving the list half changed.

Json list_designs(const Designs& designs) noexcept;

// A copy of the first record whose "id" equals the id.
std::optional<Json> get_design(const Designs& designs, const Json& id) noexcept;

struct NewDesign {
  std::optional<Json> record;  // the record made, when the call succeeded
  std::string error;           // why it failed, otherwise
};

// Makes a design from a toy as the engine describes it, puts it first and saves the list. When the
// write fails the error text is returned while the record stays first in memory.
NewDesign add_design(Designs& designs, const Json& toy, const Json& name,
                     const std::optional<std::string>& image) noexcept;

// Rewrites the design with this id and the toy's type from the toy: look, summary, optional scale
// and image. Returns the error text, or nothing on success.
std::optional<std::string> update_design(Designs& designs, const Json& id, const Json& toy,
                                         const Json& scale,
                                         const std::optional<std::string>& image) noexcept;

// Removes every design with this id and saves the list, even when none was removed.
std::optional<std::string> delete_design(Designs& designs, const Json& id) noexcept;

}  // namespace tumblora
