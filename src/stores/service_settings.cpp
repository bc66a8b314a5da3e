#include "stores/service_settings.hpp"

namespace tumblora {

AnalyticsService analytics_service_from_build() {
  return {.capture_url = TUMBLORA_ANALYTICS_URL, .project_key = TUMBLORA_ANALYTICS_KEY};
}

SupportService support_service_from_build() {
  return {.form_url = TUMBLORA_SUPPORT_URL, .page_url = TUMBLORA_SUPPORT_PAGE_URL};
}

}  // namespace tumblora
