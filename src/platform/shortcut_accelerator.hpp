// Key combinations written the way the program shows them ("Ctrl+Alt+H"), and the forms the
// desktop's key grabbing and the tray menu's accelerator hint take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora {

// The combination that hides or shows all toys, as the tray menu shows it.
inline constexpr std::string_view kToggleShortcut = "Ctrl+Alt+H";

struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;  // a lower-case letter, a digit, or "F1" to "F24"

  bool operator==(const Accelerator&) const = default;
};

// Modifiers (Ctrl or Control, Alt, Shift, Super) and one key, joined by "+", modifiers in any
// letter case; nothing for anything else (no key, two keys, an unknown name, a repeated modifier).
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The key-grab form: "<Control><Alt>h".
std::string grab_keystring(const Accelerator& accelerator);

// The tray menu's accelerator hint, one combination: {"Control", "Alt", "h"}.
std::vector<std::string> menu_shortcut_keys(const Accelerator& accelerator);

}  // namespace tumblora
