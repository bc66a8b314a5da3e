/*
 * Asks the X server, through the X-Resource extension, which process is behind the connection that
 * created a window. The version check comes first because queries for client ids exist only from
 * version 1.2 on, and a failing step gives no answer.
 */
#include "platform/x11_window_owner.hpp"

#include <X11/extensions/XRes.h>

namespace tumblora::platform {

namespace {

bool has_client_ids(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XResQueryExtension(display, &event_base, &error_base)) return false;
  if (!XResQueryVersion(display, &major, &minor)) return false;
  return major > 1 || (major == 1 && minor >= 2);
}

}  // namespace

std::optional<pid_t> x11_window_owner(Display* display, Window window) {
  if (!has_client_ids(display)) return std::nullopt;
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return std::nullopt;
  std::optional<pid_t> owner;
  for (long i = 0; i < count; ++i) {
    if (XResGetClientIdType(&ids[i]) != XRES_CLIENT_ID_PID) continue;
    // An id of zero or below counts as unknown and leaves the result as it was.
    if (const pid_t pid = XResGetClientPid(&ids[i]); pid > 0) owner = pid;
  }
  XResClientIdsDestroy(count, ids);
  return owner;
}

}  // namespace tumblora::platform
