// Where usage events and support messages go. The program's own addresses and the analytics
// project key are build settings; tests give loopback addresses (and their own authority) instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tumblora {

struct AnalyticsService {
  std::string capture_url;  // the event capture endpoint
  std::string project_key;  // sent as "api_key" in every event
  // An extra certificate authority to trust (tests); the system's authorities are trusted always.
  std::optional<std::filesystem::path> extra_ca_file;
};

struct SupportService {
  std::string form_url;  // the form-to-mail service's submission endpoint
  std::string page_url;  // the product's support page, sent as the "Referer"
  std::optional<std::filesystem::path> extra_ca_file;
};

// The values the program was built with (a test run may name its own: support/test_services.hpp).
AnalyticsService analytics_service_from_build();
SupportService support_service_from_build();

}  // namespace tumblora
