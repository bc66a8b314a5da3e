// Generated from content/families by tools/content/build. Do not edit by hand.
#include "content/builtin_catalog.hpp"

namespace tumblora {

std::string_view builtin_catalog_text() {
  static constexpr std::string_view text = R"catalog({
  "_generated": "Generated from content/families by tools/content/build. Do not edit by hand.",
  "families": [
    {
      "categoryId": "spin-turn",
      "defaultModel": "spinner",
      "id": "spinners",
      "models": [
        "spinner",
        "shuriken-spinner"
      ],
      "name": "Spinner",
      "subtitle": "Spin & slow down"
    },
    {
      "categoryId": "click-press",
      "defaultModel": "clicker",
      "id": "clickers",
      "models": [
        "clicker"
      ],
      "name": "Clicker",
      "subtitle": "Switch feels"
    },
    {
      "categoryId": "spin-turn",
      "defaultModel": "knob",
      "id": "knobs",
      "models": [
        "knob"
      ],
      "name": "Knob",
      "subtitle": "Turn & click"
    },
    {
      "categoryId": "spin-turn",
      "defaultModel": "rotary-dial",
      "id": "dials",
      "models": [
        "rotary-dial"
      ],
      "name": "Rotary Dial",
      "subtitle": "Dial & return"
    },
    {
      "categoryId": "slide-snap",
      "defaultModel": "toggle",
      "id": "toggles",
      "models": [
        "toggle",
        "button-switch"
      ],
      "name": "Toggle",
      "subtitle": "Flip & snap"
    },
    {
      "categoryId": "slide-snap",
      "defaultModel": "slider",
      "id": "sliders",
      "models": [
        "slider"
      ],
      "name": "Slider",
      "subtitle": "Slide & flick"
    },
    {
      "categoryId": "pop-squish",
      "defaultModel": "popit",
      "id": "pop-its",
      "models": [
        "popit"
      ],
      "name": "Pop-it",
      "subtitle": "Pop & repeat"
    },
    {
      "categoryId": "throw-roll",
      "defaultModel": "beach-ball",
      "id": "balls",
      "models": [
        "beach-ball",
        "tennis-ball",
        "cricket-ball",
        "basketball",
        "marble-ball",
        "eight-ball"
      ],
      "name": "Balls",
      "subtitle": "Throw & bounce"
    },
    {
      "categoryId": "throw-roll",
      "defaultModel": "d20",
      "id": "dice",
      "models": [
        "d20",
        "d12",
        "d10",
        "d8",
        "d6",
        "d4"
      ],
      "name": "Dice",
      "subtitle": "Throw & roll"
    }
  ],
  "schemaVersion": 2,
  "toys": [
    {
      "appearance": {
        "presets": [
          {
            "colors": {
              "body": "#ffc93c",
              "caps": "#ff6a3d"
            },
            "id": "star",
            "label": "Star",
            "options": {
              "arms": 5
            }
          },
          {
            "colors": {
              "body": "#1f2430",
              "caps": "#8be9fd",
              "weights": "#c0c5ce"
            },
            "id": "midnight",
            "label": "Midnight"
          },
          {
            "colors": {
              "body": "#98e2c6",
              "caps": "#f7f7f2",
              "weights": "#5c6b73"
            },
            "id": "mint",
            "label": "Mint"
          }
        ],
        "slots": [
          {
            "id": "body",
            "label": "Body",
            "materials": [
              "body"
            ]
          },
          {
            "id": "caps",
            "label": "Caps",
            "materials": [
              "cap_top",
              "cap_bottom"
            ]
          },
          {
            "id": "weights",
            "label": "Weights",
            "materials": [
              "weight"
            ]
          }
        ]
      },
      "behavior": "spinner",
      "description": "Grab the body and flick. Hold the center cap to brake, or scroll to add spin. Three to six weighted arms.",
      "discovery": {
        "aliases": [
          "bearing spinner",
          "twirlo spinner",
          "star spinner",
          "five arm spinner",
          "star"
        ],
        "descriptorIds": [
          "free-spin"
        ],
        "intentIds": [
          "spin",
          "brake"
        ]
      },
      "family": "spinners",
      "id": "spinner",
      "model": "res://assets/toys/spinners/spinner/model.glb",
      "name": "Spinner"
    },
    {
      "appearance": {
        "presets": [
          {
            "colors": {
              "case": "#e8e4da",
              "keycaps": "#3a3f4b"
            },
            "id": "macro-pad",
            "label": "Macro pad",
            "options": {
              "columns": 4,
              "rows": 3,
              "switches": "tactile"
            }
          },
          {
            "colors": {
              "keycaps": "#e63946"
            },
            "id": "panic-key",
            "label": "Panic key",
            "options": {
              "columns": 1,
              "rows": 1,
              "switches": "clicky"
            }
          },
          {
            "colors": {
              "case": "#d8d2c4",
              "keycaps": "#f2efe6",
              "legends": "#3a3f4b"
            },
            "id": "retro",
            "label": "Retro"
          },
          {
            "colors": {
              "case": "#16181d",
              "keycaps": "#2b2f36",
              "legends": "#e8e4da"
            },
            "id": "ink",
            "label": "Ink"
          }
        ],
        "slots": [
          {
            "id": "case",
            "label": "Case",
            "materials": [
              "case"
            ]
          },
          {
            "id": "keycaps",
            "label": "Keycaps",
            "materials": [
              "keycap"
            ]
          },
          {
            "id": "legends",
            "label": "Legends",
            "materials": [
              "legend"
            ]
          }
        ]
      },
      "behavior": "clicker",
      "description": "Clicky, tactile or linear switches with their own sound and feel. Build anything from one key to a six-by-three pad.",
      "discovery": {
        "aliases": [
          "keys",
          "buttons",
          "switches",
          "macro pad",
          "keypad",
          "twelve keys",
          "panic key",
          "big button",
          "single key",
          "red button"
        ],
        "descriptorIds": [
          "spring-return"
        ],
        "intentIds": [
          "press"
        ]
      },
      "family": "clickers",
      "id": "clicker",
      "model": "res://assets/toys/clickers/clicker/model.glb",
      "name": "Clicker"
    },
    {
      "appearance": {
        "presets": [
          {
            "colors": {
              "base": "#2b2f36",
              "body": "#b8bcc2",
              "indicator": "#f5f5f5"
            },
            "id": "brushed",
            "label": "Brushed steel"
          },
          {
            "colors": {
              "base": "#c9c4b8",
              "body": "#1e1e22",
              "indicator": "#ff6a3d"
            },
            "id": "studio",
            "label": "Studio"
          }
        ],
        "slots": [
          {
            "id": "body",
            "label": "Body",
            "materials": [
              "knob_body"
            ]
          },
          {
            "id": "indicator",
            "label": "Indicator",
            "materials": [
              "indicator"
            ]
          },
          {
            "id": "base",
            "label": "Base",
            "materials": [
              "base_plate",
              "scale_ring"
            ]
          }
        ]
      },
      "behavior": "knob",
      "description": "Turn with a circular drag or scroll. Enjoy the click of each of its 24 detents.",
      "discovery": {
        "aliases": [
          "encoder dial",
          "detent knob"
        ],
        "descriptorIds": [
          "detented"
        ],
        "intentIds": [
          "spin"
        ]
      },
      "family": "knobs",
      "id": "knob",
      "model": "res://assets/toys/knobs/knob/model.glb",
      "name": "Knob"
    },
    {
      "appearance": {
        "presets": [
          {
            "colors": {
              "labels": "#ffd23f",
              "panel": "#2b2f36",
              "plate": "#1d2026"
            },
            "id": "switch-panel",
            "label": "Switch panel",
            "options": {
              "switches": 4
            }
          },
          {
            "colors": {
              "levers": "#e8e4da",
              "panel": "#ff6a3d",
              "plate": "#2b2f36"
            },
            "id": "safety",
            "label": "Safety orange"
          },
          {
            "colors": {
              "labels": "#1d2026",
              "levers": "#f5f5f5",
              "panel": "#d9dce1",
              "plate": "#9aa1ab"
            },
            "id": "chrome",
            "label": "Chrome"
          }
        ],
        "slots": [
          {
            "id": "panel",
            "label": "Panel",
            "materials": [
              "panel"
            ]
          },
          {
            "id": "plate",
            "label": "Plate",
            "materials": [
              "plate"
            ]
          },
          {
            "id": "levers",
            "label": "Levers",
            "materials": [
              "lever"
            ]
          },
          {
            "id": "labels",
            "label": "Labels",
            "materials": [
              "label"
            ]
          }
        ]
      },
      "behavior": "toggle",
      "description": "Click to flip, or drag a lever past center until it snaps into place. Run a bank of up to four, latching or momentary.",
      "discovery": {
        "aliases": [
          "lever switch",
          "bat toggle",
          "switch panel",
          "cockpit switches",
          "switch bank",
          "control panel"
        ],
        "descriptorIds": [
          "latched"
        ],
        "intentIds": [
          "flip",
          "snap"
        ]
      },
      "family": "toggles",
      "id": "toggle",
      "model": "res://assets/toys/toggles/toggle/model.glb",
      "name": "Toggle"
    },
    {
      "appearance": {
        "presets": [
          {
            "id": "mega",
            "label": "Mega",
            "options": {
              "columns": 6,
              "rows": 6
            }
          },
          {
            "colors": {
              "row-1": "#ffb3c6",
              "row-2": "#ffd6a5",
              "row-3": "#a0c4ff",
              "row-4": "#caffbf"
            },
            "id": "mini",
            "label": "Mini",
            "options": {
              "columns": 3,
              "rows": 3
            }
          },
          {
            "colors": {
              "row-1": "#ff595e",
              "row-2": "#ff924c",
              "row-3": "#ffca3a",
              "row-4": "#8ac926",
              "row-5": "#1982c4",
              "row-6": "#6a4c93"
            },
            "id": "rainbow",
            "label": "Rainbow"
          },
          {
            "colors": {
              "row-1": "#caf0f8",
              "row-2": "#90e0ef",
              "row-3": "#48cae4",
              "row-4": "#00b4d8",
              "row-5": "#0096c7",
              "row-6": "#0077b6"
            },
            "id": "ocean",
            "label": "Ocean"
          }
        ],
        "slots": [
          {
            "id": "row-1",
            "label": "Row 1",
            "materials": [
              "row_1"
            ]
          },
          {
            "id": "row-2",
            "label": "Row 2",
            "materials": [
              "row_2"
            ]
          },
          {
            "id": "row-3",
            "label": "Row 3",
            "materials": [
              "row_3"
            ]
          },
          {
            "id": "row-4",
            "label": "Row 4",
            "materials": [
              "row_4"
            ]
          },
          {
            "id": "row-5",
            "label": "Row 5",
            "materials": [
              "row_5"
            ]
          },
          {
            "id": "row-6",
            "label": "Row 6",
            "materials": [
              "row_6"
            ]
          }
        ]
      },
      "behavior": "popit",
      "description": "Press or swipe the bubbles. Click between them to flip the board and start again. Any grid from 3×3 to 6×6.",
      "discovery": {
        "aliases": [
          "pop it",
          "bubble board",
          "mega pop it",
          "big pop it",
          "large pop it",
          "mini pop it",
          "small pop it",
          "mini pop"
        ],
        "descriptorIds": [
          "reversible"
        ],
        "intentIds": [
          "pop",
          "flip"
        ]
      },
      "family": "pop-its",
      "id": "popit",
      "model": "res://assets/toys/pop-its/popit/model.glb",
      "name": "Pop-it"
    }
  ]
}
)catalog";
  return text;
}

}  // namespace tumblora
