// What a web view may navigate to: only the embedded page. A link click elsewhere that qualifies
// (see `opens_with_system`) opens with the system; everything else is refused.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tumblora::platform {

// The view's "decide-policy" answer: TRUE when the decision was taken (refused), FALSE to let
// WebKit go on with its default.
gboolean decide_page_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                GtkWindow* window, bool open_links_with_system);

}  // namespace tumblora::platform
