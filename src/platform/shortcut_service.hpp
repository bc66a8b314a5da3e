// System-wide key combinations as the core sees them. Registered with the application as a shared
// record by whoever builds the desktop (the GTK program, or a test).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/shortcut_accelerator.hpp"

namespace tumblora {

enum class ShortcutState { pressed, released };

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;

  // Makes the combination reach `handler` on the main thread from anywhere on the desktop, with
  // Caps Lock or Num Lock on as well; the error's text when it cannot be registered (another
  // program holds it, or the desktop offers no such thing). Main thread.
  virtual std::optional<std::string> register_shortcut(
      const Accelerator& accelerator, std::function<void(ShortcutState)> handler) = 0;
};

}  // namespace tumblora
