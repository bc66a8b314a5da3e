#include "stores/service_settings.hpp"

// The support page address joins the build settings beside the form address; until the build
// passes it, it is the product site's support page.
#ifndef TUMBLORA_SUPPORT_PAGE_URL
#define TUMBLORA_SUPPORT_PAGE_URL "https://tumblora.app/support"
#endif

namespace tumblora {

AnalyticsService analytics_service_from_build() {
  return {.capture_url = TUMBLORA_ANALYTICS_URL, .project_key = TUMBLORA_ANALYTICS_KEY};
}

SupportService support_service_from_build() {
  return {.form_url = TUMBLORA_SUPPORT_URL, .page_url = TUMBLORA_SUPPORT_PAGE_URL};
}

}  // namespace tumblora
