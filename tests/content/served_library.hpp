// A toy library served by the loopback HTTPS content server: the key that signs its catalogue,
// the server, the library over a fresh "content" folder, every snapshot it publishes and a fetcher
// that trusts the server.
#pragma once

#include <cstdint>
#include <string>

#include "content/catalog_refresh.hpp"
#include "content/content.hpp"
#include "content/content_fetch.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "support/json.hpp"
#include "support/temp_profile.hpp"

namespace tumblora::testing {

struct ServedLibrary {
  TestSigner signer;
  ContentServer server;
  TempFolder folder;
  SnapshotLog snapshots;
  ContentPtr content;
  ContentFetcher fetcher;

  // The content folder exists from the start.
  ServedLibrary();

  // Serves the bytes at the descriptor's path.
  void serve_file(const Json& descriptor, std::string bytes);
  // Serves the model and preview of a manifest built with sample_manifest(id, seed).
  void serve_files(const Json& manifest, int seed);
  // Serves "catalog.json": the signed catalogue of these toys with this release.
  void serve_catalog(const Json& toys, uint64_t release = 1);
  // Refreshes the catalogue on this thread.
  void refresh() { refresh_catalog(*content, fetcher); }
};

}  // namespace tumblora::testing
