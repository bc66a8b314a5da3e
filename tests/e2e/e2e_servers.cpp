// The loopback HTTPS servers the end-to-end tests point the program at, all under one test
// authority: a content server with a signed catalogue of one downloadable toy and its files, a
// support form that refuses every message with a given text, and an analytics sink.
//
//   e2e_servers <folder> [refusal text]
//
// Prints one JSON line {"contentUrl", "publicKey", "supportUrl", "analyticsUrl", "caFile"}, then
// one line {"form": body} or {"analytics": body} per request received. Reads commands from
// standard input: "content down" stops the content server; "hold model" makes the next model
// downloads send their first bytes and then wait (up to 60 s) until "release model"; end of input
// stops everything. With TUMBLORA_E2E_LARGE_PREVIEW=1 in the environment the toy's preview is a
// PNG of just under the 1 MiB limit, which the page receives as a data URL of about 1.4 MB.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// The model's request path, and whether its downloads are held after their first bytes.
std::string model_path;
std::atomic<bool> model_held = false;

// Sends `body` in two parts with a wait between them while the model is held, so that a client
// can be seen downloading and can give up half-way.
void send_held(const std::string& body, httplib::Response& response) {
  response.set_content_provider(
      body.size(), "application/octet-stream",
      [body](size_t offset, size_t length, httplib::DataSink& sink) {
        const size_t first = body.size() / 2;
        if (offset < first) return sink.write(body.data() + offset, first - offset);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (model_held && sink.is_writable() && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return sink.is_writable() && sink.write(body.data() + offset, length);
      });
}

// The catalogue's files by request path.
std::map<std::string, std::string> content_files(const TestSigner& signer) {
  Json manifest = sample_manifest("test-whirl", 1);
  const char* large = std::getenv("TUMBLORA_E2E_LARGE_PREVIEW");
  const std::string preview =
      large && std::string_view(large) == "1" ? png_bytes(2048, 510, 8) : sample_preview_bytes(1);
  manifest["files"]["preview"] = content_file(preview, "png");
  manifest["name"] = "Test Whirl";
  std::map<std::string, std::string> files;
  model_path = "/" + manifest["files"]["model"]["path"].get<std::string>();
  files["/catalog.json"] = dump_compact(signer.envelope(catalog_of(Json::array({manifest}))));
  files["/" + manifest["files"]["model"]["path"].get<std::string>()] = sample_model_bytes(1);
  files["/" + manifest["files"]["preview"]["path"].get<std::string>()] = preview;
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
                          if (model_held && request.path == model_path) {
                            send_held(file->second, response);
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
    if (command == "hold model") model_held = true;
    if (command == "release model") model_held = false;
  }
  return 0;
}
