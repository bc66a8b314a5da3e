/*
 * Supplies the retired-toy table as JSON text compiled into the program, and parses that text on
 * request. Nothing parsed is kept between calls, so each caller owns its copy and may change it.
 */
#include "content/retired_toys.hpp"

namespace tumblora {

// The view points at a string literal, which lives as long as the program, so callers may hold it.
std::string_view retired_table_text() {
  static constexpr std::string_view text = R"json({
  "schemaVersion": 1,
  "retired": {
    "ball": {"id": "beach-ball"},
    "star-spinner": {"id": "spinner", "options": {"arms": 5}, "colors": {"body": "#ffc93c", "caps": "#ff6a3d"}},
    "macro-pad": {"id": "clicker", "options": {"columns": 4, "rows": 3, "switches": "tactile"}, "colors": {"case": "#e8e4da", "keycaps": "#3a3f4b"}},
    "panic-key": {"id": "clicker", "options": {"columns": 1, "rows": 1, "switches": "clicky"}, "colors": {"keycaps": "#e63946"}},
    "mega-pop-it": {"id": "popit", "options": {"columns": 6, "rows": 6}},
    "mini-pop-it": {"id": "popit", "options": {"columns": 3, "rows": 3}, "colors": {"row-1": "#ffb3c6", "row-2": "#ffd6a5", "row-3": "#a0c4ff", "row-4": "#caffbf"}},
    "switch-panel": {"id": "toggle", "options": {"switches": 4}, "colors": {"panel": "#2b2f36", "plate": "#1d2026", "labels": "#ffd23f"}},
    "long-slider": {"id": "slider", "options": {"length": 135}, "colors": {"grip": "#1e1e22", "track": "#c9a24a"}},
    "returning-slider": {"id": "slider", "state": {"returning": true}}
  }
}
)json";
  return text;
}

// A failed parse becomes a null Json rather than an exception or an empty table.
Json parse_retired_table() {
  auto parsed = parse_json_limited(retired_table_text());
  return parsed ? std::move(*parsed) : Json();
}

}  // namespace tumblora
