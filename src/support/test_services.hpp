// Loopback servers for the end-to-end tests. Only a test build (the CMake option
// TUMBLORA_AUTOMATION) run with TUMBLORA_AUTOMATION=1 reads TUMBLORA_TEST_SERVICES, the path of a
// JSON file:
//   {"content": {"baseUrl": ..., "publicKey": ...},  // as resources/content-config.json
//    "supportUrl": ..., "analyticsUrl": ...,           // the form and the event capture endpoints
//    "caFile": ...}                                    // an authority trusted beside the system's
// Every key may be left out. Any other build never reads the variable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/json.hpp"

namespace tumblora {

struct TestServices {
  std::optional<Json> content_config;
  std::optional<std::string> support_url;
  std::optional<std::string> analytics_url;
  std::optional<std::filesystem::path> ca_file;
};

// The test run's services, read once; nothing in every other run. A named file that cannot be
// read or is not a JSON object ends the program with an error rather than reach the real servers.
const std::optional<TestServices>& test_services();

// The authority a test run trusts beside the system's; nothing in every other run.
std::optional<std::filesystem::path> test_services_ca_file();

}  // namespace tumblora
