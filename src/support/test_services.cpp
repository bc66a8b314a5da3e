/*
 * Loads the test settings from a JSON file and shares one result with every caller. In an
 * automation build the first call to test_services() checks the environment, reads the file and
 * keeps the outcome, so later changes to either go unnoticed. The certificate lookup draws on that
 * same kept value.
 */
#include "support/test_services.hpp"

#include <cstdlib>
#include <cstring>

#include "support/fatal.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

#ifdef TUMBLORA_AUTOMATION_BUILD
// An absent key and an explicit null both give nothing; a value of another type, such as 5, ends
// the program.
std::optional<std::string> string_member(const Json& file, const char* key) {
  const Json& value = member_or_null(file, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string())
    fatal_error(std::string("TUMBLORA_TEST_SERVICES: \"") + key + "\" must be a string");
  return value.get<std::string>();
}

std::optional<TestServices> read_test_services() {
  const char* automation = std::getenv("TUMBLORA_AUTOMATION");
  // Only the exact text 1 passes: "true" or "01" gives nothing before the path is looked at.
  if (!automation || std::strcmp(automation, "1") != 0) return std::nullopt;
  const char* path = std::getenv("TUMBLORA_TEST_SERVICES");
  if (!path || !*path) return std::nullopt;
  const auto file = read_json_file(path);
  if (!file || !file->is_object()) {
    fatal_error(std::string("TUMBLORA_TEST_SERVICES: cannot read a JSON object from ") + path);
  }
  TestServices services;
  const Json& content = member_or_null(*file, "content");
  if (!content.is_null()) services.content_config = content;
  services.support_url = string_member(*file, "supportUrl");
  services.analytics_url = string_member(*file, "analyticsUrl");
  if (auto ca = string_member(*file, "caFile")) services.ca_file = std::filesystem::path(*ca);
  return services;
}
#endif

}  // namespace

const std::optional<TestServices>& test_services() {
#ifdef TUMBLORA_AUTOMATION_BUILD
  static const std::optional<TestServices> services = read_test_services();
#else
  static const std::optional<TestServices> services;
#endif
  return services;
}

std::optional<std::filesystem::path> test_services_ca_file() {
  const auto& services = test_services();
  return services ? services->ca_file : std::nullopt;
}

}  // namespace tumblora
