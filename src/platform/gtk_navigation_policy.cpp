/*
 * Answers WebKit's question whether a view may go to an address. Loads of the program's own page
 * and response decisions fall through to WebKit's default, while every other navigation or new
 * window is refused. Before refusing, a qualifying link click is handed to the desktop's own
 * handler.
 */
#include "platform/gtk_navigation_policy.hpp"

#include <string_view>

#include "platform/page_bridge.hpp"

namespace tumblora::platform {

gboolean decide_page_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                GtkWindow* window, bool open_links_with_system) {
  // The handler also sees the responses to the page's own loads: those keep the default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  // Only a plain navigation gets this exception: a new window is refused even for the program's
  // own page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(address)) {
    return FALSE;  // the page itself: the default (load it)
  }
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  LinkActivation link;
  link.link_clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  link.button = webkit_navigation_action_get_mouse_button(action);
  link.ctrl = modifiers & GDK_CONTROL_MASK;
  link.shift = modifiers & GDK_SHIFT_MASK;
  link.alt = modifiers & GDK_MOD1_MASK;
  link.meta = modifiers & (GDK_META_MASK | GDK_SUPER_MASK);
  link.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  link.uri = address;
  if (open_links_with_system && opens_with_system(link)) {
    // No error is collected, so a failed launch goes unreported; the view stays where it is either
    // way.
    gtk_show_uri_on_window(window, uri, GDK_CURRENT_TIME, nullptr);
  }
  // Ignoring the decision cancels the load, and TRUE tells WebKit that no default handling should
  // follow.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace tumblora::platform
