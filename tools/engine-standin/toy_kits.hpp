// The parts of a toy the stand-in engine reports beside its place and size, in the form of the
// engine's state: its options, colour slots, presets and actions. Built-in toys take their colour
// slots and presets from the catalogue the application carries; downloaded toys from the
// definition the application registers (or lists in the content index); options, actions and
// default colours come from the stand-in's own table (behaviors.cpp).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace tumblora::standin {

class ToyKits {
 public:
  // The built-in toys, and the installed toys of the content index at `content_index` (none when
  // the path is empty or the file unreadable).
  explicit ToyKits(const std::filesystem::path& content_index);

  // Learns (or learns again) a downloaded toy from its definition: "id", "behavior", and the
  // optional "appearance" {"slots", "presets"} and "defaults" {"options", "colors"}.
  void learn(const Json& definition);

  // {"actions", "colors", "options", "presets"} of a new toy of that type, every value at its
  // default; four empty lists for a type it does not know.
  Json fresh(const std::string& type) const;

 private:
  void add(const std::string& type, const Json& definition);

  Json table_;
  std::map<std::string, Json> kits_;  // toy type -> its fresh parts
};

// The stand-in's table of behaviours (options and actions) and built-in default colours.
std::string_view behavior_table_text();

}  // namespace tumblora::standin
