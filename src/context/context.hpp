// The compiled-in application context: identity, the configured window, build and updater
// settings, package information, the default window icon, the page files and the command access
// table. Every value is fixed when the program is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/command_access.hpp"
#include "context/page_files.hpp"
#include "context/semantic_version.hpp"
#include "context/window_config.hpp"

namespace tumblora {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Straight RGBA pixels, row by row.
struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct Context {
  AppConfig config;
  PageFileTable page_files;
  std::optional<Icon> default_window_icon;
  PackageInfo package;
  CommandAccess command_access;

  // The application's version as text, "major.minor.patch" with any pre-release and build parts.
  std::string version_text() const;
  // The configured window with this label, or null.
  const WindowConfig* window_config(std::string_view label) const;
};

// Builds the context around the page files. Throws when the version text is not a semantic
// version (the start-up then exits with code 101).
Context build_context(PageFileTable page_files);

// The same, with the version text given (the build's version is compiled in).
Context build_context_with_version(PageFileTable page_files, std::string_view version);

// The application's icon drawn at `size` by `size` pixels.
Icon application_icon(uint32_t size);

}  // namespace tumblora
