// What the stand-in engine gives each kind of toy besides the catalogue's colour slots and presets:
// the options of each behaviour (their defaults included), its actions, and the default colour of
// each slot of the built-in toys. Options named by the catalogue's presets and by the retired
// table (arms, columns, rows, switches, length) are here, so every preset has something to set.
#include "toy_kits.hpp"

namespace tumblora::standin {

// The returned view points at a string literal, so it stays valid for the whole run and nobody has
// to free it. The text is one JSON object with three members: "behaviors" (options and actions by
// behaviour), "colors" (a colour for each named slot) and "fallbackColors" (a plain list of four
// colours without slot names). Not every behaviour has an entry under "colors": dial, slider, ball
// and dice have none, so a lookup there must cope with a missing key.
std::string_view behavior_table_text() {
  // Rules to keep when editing: a "choice" default is the id of one of its choices, and a number's
  // default lies between min and max. A "range" also has a step its default falls on: return-speed
  // goes from 0.5 in steps of 0.1, so 1 is five steps up. Option ids are unique only within a
  // behaviour: "switches" is a choice for the clicker but a count from 1 to 4 for the toggle.
  // Actions with "checked" carry a state, false at first; the others have none. Popit allows at
  // most 6 rows, matching row-1 to row-6 under "colors". The literal is plain JSON, so comments
  // cannot go inside it.
  return R"table({
  "behaviors": {
    "spinner": {
      "options": [
        {"id": "arms", "label": "Arms", "kind": "int", "group": "layout", "default": 3, "min": 3, "max": 6},
        {"id": "bearing", "label": "Bearing", "kind": "choice", "group": "feel", "default": "steel",
         "choices": [{"id": "steel", "label": "Steel"}, {"id": "ceramic", "label": "Ceramic"},
                     {"id": "hybrid", "label": "Hybrid"}]},
        {"id": "drag", "label": "Drag", "kind": "range", "group": "feel", "default": 30,
         "min": 0, "max": 100, "step": 5, "unit": "%"}
      ],
      "actions": [
        {"id": "spin", "label": "Spin"},
        {"id": "brake", "label": "Brake"},
        {"id": "glow", "label": "Glow", "checked": false}
      ]
    },
    "clicker": {
      "options": [
        {"id": "columns", "label": "Columns", "kind": "int", "group": "layout", "default": 3, "min": 1, "max": 6},
        {"id": "rows", "label": "Rows", "kind": "int", "group": "layout", "default": 2, "min": 1, "max": 3},
        {"id": "switches", "label": "Switches", "kind": "choice", "group": "feel", "default": "linear",
         "choices": [{"id": "clicky", "label": "Clicky"}, {"id": "tactile", "label": "Tactile"},
                     {"id": "linear", "label": "Linear"}]}
      ],
      "actions": [
        {"id": "press_all", "label": "Press all"},
        {"id": "backlight", "label": "Backlight", "checked": false}
      ]
    },
    "knob": {
      "options": [
        {"id": "detents", "label": "Detents", "kind": "int", "group": "feel", "default": 24, "min": 8, "max": 48},
        {"id": "pointer", "label": "Pointer", "kind": "choice", "group": "layout", "default": "line",
         "choices": [{"id": "line", "label": "Line"}, {"id": "dot", "label": "Dot"}]}
      ],
      "actions": [{"id": "reset", "label": "Reset to zero"}]
    },
    "dial": {
      "options": [
        {"id": "return-speed", "label": "Return speed", "kind": "range", "group": "feel", "default": 1,
         "min": 0.5, "max": 2, "step": 0.1, "unit": "x"}
      ],
      "actions": [{"id": "dial", "label": "Dial a number"}]
    },
    "toggle": {
      "options": [
        {"id": "switches", "label": "Switches", "kind": "int", "group": "layout", "default": 1, "min": 1, "max": 4},
        {"id": "mode", "label": "Mode", "kind": "choice", "group": "feel", "default": "latching",
         "choices": [{"id": "latching", "label": "Latching"}, {"id": "momentary", "label": "Momentary"}]}
      ],
      "actions": [
        {"id": "flip_all", "label": "Flip all"},
        {"id": "cover", "label": "Safety cover", "checked": false}
      ]
    },
    "slider": {
      "options": [
        {"id": "length", "label": "Length", "kind": "range", "group": "layout", "default": 100,
         "min": 60, "max": 160, "step": 5, "unit": "mm"},
        {"id": "friction", "label": "Friction", "kind": "range", "group": "feel", "default": 40,
         "min": 0, "max": 100, "step": 5, "unit": "%"}
      ],
      "actions": [{"id": "center", "label": "Center"}]
    },
    "popit": {
      "options": [
        {"id": "columns", "label": "Columns", "kind": "int", "group": "layout", "default": 5, "min": 3, "max": 6},
        {"id": "rows", "label": "Rows", "kind": "int", "group": "layout", "default": 5, "min": 3, "max": 6},
        {"id": "bubbles", "label": "Bubbles", "kind": "choice", "group": "feel", "default": "soft",
         "choices": [{"id": "soft", "label": "Soft"}, {"id": "firm", "label": "Firm"}]}
      ],
      "actions": [{"id": "flip", "label": "Flip board"}]
    },
    "ball": {
      "options": [
        {"id": "bounce", "label": "Bounce", "kind": "range", "group": "feel", "default": 60,
         "min": 0, "max": 100, "step": 5, "unit": "%"}
      ],
      "actions": [{"id": "throw", "label": "Throw"}]
    },
    "dice": {
      "options": [
        {"id": "bounce", "label": "Bounce", "kind": "range", "group": "feel", "default": 40,
         "min": 0, "max": 100, "step": 5, "unit": "%"}
      ],
      "actions": [{"id": "roll", "label": "Roll"}]
    }
  },
  "colors": {
    "spinner": {"body": "#e63946", "caps": "#f1faee", "weights": "#457b9d"},
    "clicker": {"case": "#2b2f36", "keycaps": "#e8e4da", "legends": "#1d2026"},
    "knob": {"body": "#3a3f4b", "indicator": "#ffd23f", "base": "#1d2026"},
    "toggle": {"panel": "#3a3f4b", "plate": "#c0c5ce", "levers": "#e8e4da", "labels": "#f5f5f5"},
    "popit": {"row-1": "#ff6b6b", "row-2": "#ffa94d", "row-3": "#ffd43b", "row-4": "#69db7c",
              "row-5": "#4dabf7", "row-6": "#9775fa"}
  },
  "fallbackColors": ["#9aa1ab", "#3a3f4b", "#e8e4da", "#ffd23f"]
})table";
}

}  // namespace tumblora::standin
