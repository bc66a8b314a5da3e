// An HTTP or HTTPS server on 127.0.0.1 with a free port, running on its own thread for the
// lifetime of the object. Routes are added on `server()` before `start()`.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "support/test_tls.hpp"

namespace tumblora::testing {

class LoopbackServer {
 public:
  LoopbackServer();                            // plain HTTP
  explicit LoopbackServer(const TestTls& tls);  // HTTPS with the test authority's certificate
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"
  std::string base_url() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tumblora::testing
