/*
 * Fills the settings of two services with values fixed at build time, then lets test services,
 * when present, replace the address and supply a CA file.
 */
#include "stores/service_settings.hpp"

#include "support/test_services.hpp"

namespace tumblora {

AnalyticsService analytics_service_from_build() {
  AnalyticsService service{.capture_url = TUMBLORA_ANALYTICS_URL,
                           .project_key = TUMBLORA_ANALYTICS_KEY};
  if (const auto& test = test_services()) {
    // The address changes only if the test services name one; the CA file is taken over either
    // way.
    if (test->analytics_url) service.capture_url = *test->analytics_url;
    service.extra_ca_file = test->ca_file;
  }
  return service;
}

SupportService support_service_from_build() {
  SupportService service{.form_url = TUMBLORA_SUPPORT_URL, .page_url = TUMBLORA_SUPPORT_PAGE_URL};
  if (const auto& test = test_services()) {
    if (test->support_url) service.form_url = *test->support_url;
    service.extra_ca_file = test->ca_file;
  }
  return service;
}

}  // namespace tumblora
