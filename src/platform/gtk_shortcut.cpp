/*
 * Binds key combinations through keybinder and passes each press to the handler given for it.
 * Registration checks for an X11 display, sets keybinder up on first use, then binds the
 * combination with a pointer to the stored handler, which on_key calls. A failure is returned as
 * text, success as an empty optional.
 */
#include "platform/gtk_shortcut.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <vector>

namespace tumblora::platform {

namespace {

class GtkShortcutService final : public ShortcutService {
 public:
  std::optional<std::string> register_shortcut(
      const Accelerator& accelerator, std::function<void(ShortcutState)> handler) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
      return std::string("global shortcuts need an X11 session");
    }
    static const bool initialised = [] {
      keybinder_init();
      // Cooked accelerators miss the combination while Caps Lock is on.
      keybinder_set_use_cooked_accelerators(FALSE);
      return true;
    }();
    (void)initialised;
    // Keybinder keeps a raw pointer to the handler, so it lives in its own heap block, whose
    // address stays the same when the vector grows.
    auto slot = std::make_unique<std::function<void(ShortcutState)>>(std::move(handler));
    const std::string keystring = grab_keystring(accelerator);
    if (!keybinder_bind(keystring.c_str(), &GtkShortcutService::on_key, slot.get())) {
      return std::string("the key combination is taken by another program");
    }
    // Kept only after a successful bind; on failure the handler is freed on return.
    handlers_.push_back(std::move(slot));
    return std::nullopt;
  }

 private:
  // The grab reports presses only (a held combination repeats them).
  static void on_key(const char*, void* data) {
    (*static_cast<std::function<void(ShortcutState)>*>(data))(ShortcutState::pressed);
  }

  std::vector<std::unique_ptr<std::function<void(ShortcutState)>>> handlers_;
};

}  // namespace

std::shared_ptr<ShortcutService> make_gtk_shortcut_service() {
  return std::make_shared<GtkShortcutService>();
}

}  // namespace tumblora::platform
