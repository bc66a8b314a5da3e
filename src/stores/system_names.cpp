/*
 * Supplies the fixed and the looked-up names of system, processor, web view and program version.
 */
#include "stores/system_names.hpp"

#include <sys/utsname.h>

#include "context/context.hpp"

namespace tumblora {

std::string_view os_family() {
  return "linux";
}

const std::string& processor_arch() {
  // The kernel is asked once, on first use; later calls share this string, which lives until exit.
  static const std::string arch = [] {
    utsname names{};
    if (::uname(&names) != 0) return std::string("unknown");
    return std::string(names.machine);
  }();
  return arch;
}

std::string_view web_view_name() {
  return "WebKitGTK";
}

std::string app_version(const AppHandle& app) {
  if (auto context = app.context()) return context->version_text();
  return TUMBLORA_VERSION;
}

}  // namespace tumblora
