#include "support/loopback_server.hpp"

#include <chrono>
#include <stdexcept>

namespace tumblora::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestTls& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.server_certificate.c_str(),
                                                    tls.server_key.c_str())),
      tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
  // The socket already listens: connections wait in its queue until the thread accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the server runs; until then it would be lost.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace tumblora::testing
