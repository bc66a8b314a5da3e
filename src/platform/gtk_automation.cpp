/*
 * Lets WebDriver sessions drive the program's windows, but only in a build that defines
 * TUMBLORA_AUTOMATION_BUILD and runs with TUMBLORA_AUTOMATION set to exactly 1.
 * `automation_requested` is the one gate: automation is allowed when it is true, and the
 * inspector's environment variables are removed when it is false. Name, version and window source
 * travel as one heap object through both signal handlers, so each session reads the same data.
 */
#include "platform/gtk_automation.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/automation.hpp"

namespace tumblora::platform {

namespace {

struct AutomationInfo {
  std::string name;
  SemanticVersion version;
  std::function<WebKitWebView*()> main_view;
};

// WebKit takes these parts as guint while the version holds 64-bit numbers. A larger part is
// capped instead of wrapping: 4294967296 gives 4294967295, not 0.
guint clamp_version_part(uint64_t part) {
  return part > G_MAXUINT ? G_MAXUINT : static_cast<guint>(part);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationInfo*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* info = static_cast<AutomationInfo*>(data);
  WebKitApplicationInfo* application = webkit_application_info_new();
  webkit_application_info_set_name(application, info->name.c_str());
  webkit_application_info_set_version(application, clamp_version_part(info->version.major),
                                      clamp_version_part(info->version.minor),
                                      clamp_version_part(info->version.patch));
  webkit_automation_session_set_application_info(session, application);
  webkit_application_info_unref(application);
  // The session only borrows `data`; it stays owned by the context's signal connection, whose
  // notifier deletes it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
#ifdef TUMBLORA_AUTOMATION_BUILD
  const char* value = std::getenv("TUMBLORA_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
#else
  return false;
#endif
}

void guard_inspector_environment() {
  if (automation_requested()) return;
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

void allow_automation(WebKitWebContext* context, std::string name, SemanticVersion version,
                      std::function<WebKitWebView*()> main_view) {
  if (!automation_requested()) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the context, which lives until the program ends.
  auto* info = new AutomationInfo{std::move(name), std::move(version), std::move(main_view)};
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(&on_automation_started), info,
      [](gpointer data, GClosure*) { delete static_cast<AutomationInfo*>(data); },
      GConnectFlags(0));
}

}  // namespace tumblora::platform
