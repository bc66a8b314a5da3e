#include "content/builtin_catalog.hpp"

#include <mutex>

#include "content/content.hpp"
#include "content/retired_toys.hpp"
#include "support/json.hpp"

namespace tumblora {

namespace {

std::set<std::string> parse_reserved_toy_ids() {
  std::set<std::string> ids;
  if (const auto builtin = parse_json_limited(builtin_catalog_text())) {
    const Json& toys = member_or_null(*builtin, "toys");
    if (toys.is_array()) {
      for (const Json& toy : toys) {
        const Json& id = member_or_null(toy, "id");
        if (id.is_string()) ids.insert(id.get<std::string>());
      }
    }
  }
  const Json table = parse_retired_table();
  const Json& retired = member_or_null(table, "retired");
  if (retired.is_object()) {
    for (const auto& item : retired.items()) ids.insert(item.key());
  }
  return ids;
}

}  // namespace

const std::set<std::string>& reserved_toy_ids() {
  // Both texts are built into the program, so they are parsed once.
  static const std::set<std::string> ids = parse_reserved_toy_ids();
  return ids;
}

bool toy_available(const Content& content, std::string_view type) {
  const auto& reserved = reserved_toy_ids();
  const std::string key(type);
  if (reserved.contains(key)) {
    // When the retired table does not parse, every reserved type counts as built-in.
    const Json table = parse_retired_table();
    const Json& retired = member_or_null(table, "retired");
    if (!retired.is_object() || !retired.contains(key)) return true;
  }
  std::lock_guard guard(content.lock);
  return content.state.installed.contains(key);
}

}  // namespace tumblora
