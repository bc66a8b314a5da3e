/*
 * Assembles the context from compiled-in values and the page files handed in, and answers
 * questions about the result. The version is kept twice, as the given text in the configuration
 * and parsed in the package information, and version_text rebuilds its text from the parsed form.
 */
#include "context/context.hpp"

#include <stdexcept>

namespace tumblora {

namespace {

// The system's standard icon size; the desktop reports none, so the fallback applies.
constexpr uint32_t kStandardIconSize = 32;

WindowConfig main_window_config(const std::string& title) {
  WindowConfig main;
  main.label = "main";
  main.create = true;
  main.url = "index.html";
  main.title = title;
  main.width = 1360;
  main.height = 900;
  main.min_width = 880;
  main.min_height = 650;
  // The window is configured hidden, so it stays unseen until something shows it.
  main.visible = false;
  main.decorations = true;
  main.resizable = main.maximizable = main.minimizable = main.closable = true;
  main.focus = main.focusable = true;
  main.always_on_top = false;
  main.skip_taskbar = false;
  main.shadow = true;
  main.background_color = Rgba{0, 0, 0, 255};
  main.drag_drop_enabled = true;
  main.zoom_hotkeys_enabled = false;
  return main;
}

}  // namespace

std::string Context::version_text() const {
  const auto& v = package.version;
  std::string text =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  // Pre-release goes before build, as semantic versions order them: 1.2.3 with "beta.1" and "7"
  // gives "1.2.3-beta.1+7".
  if (!v.pre_release.empty()) text += "-" + v.pre_release;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

const WindowConfig* Context::window_config(std::string_view label) const {
  for (const auto& window : config.windows) {
    // The first match wins. The pointer leads into the context's own list, so it holds only while
    // the context lives and that list is unchanged.
    if (window.label == label) return &window;
  }
  return nullptr;
}

Context build_context_with_version(PageFileTable page_files, std::string_view version) {
  Context context;
  AppConfig& config = context.config;
  config.product_name = "Tumblora";
  config.version = version;
  config.identifier = "dev.quorvane.tumblora";
  config.windows.push_back(main_window_config(config.product_name));
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.png"};
  // The names in double braces are not filled in here: they stay in the endpoint as literal text.
  config.updater.endpoints = {std::string(TUMBLORA_UPDATE_HOST) +
                              "/tumblora/latest/{{target}}-{{arch}}.json"};
  config.updater.pubkey = TUMBLORA_UPDATE_PUBKEY;

  context.page_files = std::move(page_files);
  context.default_window_icon = application_icon(kStandardIconSize);

  const auto parsed = parse_semantic_version(version);
  // Thrown rather than replaced by a default, so no caller receives a context without a valid
  // package version.
  if (!parsed) throw std::runtime_error("invalid package version: " + std::string(version));
  context.package = PackageInfo{config.product_name, *parsed, "", "", "tumblora"};

  context.command_access = page_command_access();
  return context;
}

Context build_context(PageFileTable page_files) {
  return build_context_with_version(std::move(page_files), TUMBLORA_VERSION);
}

}  // namespace tumblora
