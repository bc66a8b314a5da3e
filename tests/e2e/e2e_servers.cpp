// The loopback HTTPS servers the end-to-end tests point the program at, all under one test
// authority: a content server with a signed catalogue of one downloadable toy and its files, a
// support form that refuses every message with a given text, and an analytics sink.
//
//   e2e_servers <folder> [refusal text]
//
// Prints one JSON line {"contentUrl", "publicKey", "supportUrl", "analyticsUrl", "caFile"}, then
// one line {"form": body} or {"analytics": body} per request received. Reads commands from
// standard input: "content down" stops the content server; end of input stops everything.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "content/content_fixtures.hpp"
#include "support/loopback_server.hpp"
#include "support/test_tls.hpp"

namespace {

using namespace tumblora;
using namespace tumblora::testing;

std::mutex output_lock;

void print_line(const Json& line) {
  std::lock_guard guard(output_lock);
  std::cout << dump_compact(line) << std::endl;
}

// The catalogue's files by request path.
std::map<std::string, std::string> content_files(const TestSigner& signer) {
  Json manifest = sample_manifest("test-whirl", 1);
  manifest["name"] = "Test Whirl";
  std::map<std::string, std::string> files;
  files["/catalog.json"] = dump_compact(signer.envelope(catalog_of(Json::array({manifest}))));
  files["/" + manifest["files"]["model"]["path"].get<std::string>()] = sample_model_bytes(1);
  files["/" + manifest["files"]["preview"]["path"].get<std::string>()] = sample_preview_bytes(1);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: e2e_servers <folder> [refusal text]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string refusal = argc > 2 ? argv[2] : "The form service refused this message.";
  std::filesystem::create_directories(folder);
  const TestTls tls = make_test_tls(folder);
  const TestSigner signer;
  const auto files = content_files(signer);

  auto content = std::make_unique<LoopbackServer>(tls);
  content->server().Get(R"(/.*)",
                        [&files](const httplib::Request& request, httplib::Response& response) {
                          const auto file = files.find(request.path);
                          if (file == files.end()) {
                            response.status = 404;
                            response.set_content("missing", "text/plain");
                            return;
                          }
                          response.set_content(file->second, "application/octet-stream");
                        });
  content->start();

  LoopbackServer services(tls);
  services.server().Post(
      "/form", [&refusal](const httplib::Request& request, httplib::Response& response) {
        print_line(Json{{"form", request.body}});
        response.set_content(dump_compact(Json{{"success", false}, {"message", refusal}}),
                             "application/json");
      });
  services.server().Post("/capture",
                         [](const httplib::Request& request, httplib::Response& response) {
                           print_line(Json{{"analytics", request.body}});
                           response.set_content(R"({"status":1})", "application/json");
                         });
  services.start();

  print_line(Json{{"contentUrl", content->base_url()},
                  {"publicKey", signer.public_pem()},
                  {"supportUrl", services.base_url() + "/form"},
                  {"analyticsUrl", services.base_url() + "/capture"},
                  {"caFile", tls.ca_certificate.string()}});

  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "content down") {
      content.reset();
      print_line(Json{{"contentDown", true}});
    }
  }
  return 0;
}
