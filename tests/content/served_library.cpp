/*
 * Wires a library to the loopback server and fills that server; the files and the signed catalogue
 * must be put there before a refresh or download can find them.
 */
#include "content/served_library.hpp"

#include <filesystem>

namespace tumblora::testing {

// The initialisers read folder, signer, server and snapshots, so those members must stay declared
// ahead of content and fetcher.
ServedLibrary::ServedLibrary()
    : content(create_content(folder.path() / "content",
                             test_content_config(signer, server.base_url()), "1.0.0",
                             snapshots.callback())),
      fetcher(server.ca_file()) {
  std::filesystem::create_directories(content->content_dir);
}

void ServedLibrary::serve_file(const Json& descriptor, std::string bytes) {
  server.put(descriptor["path"].get<std::string>(), std::move(bytes));
}

void ServedLibrary::serve_files(const Json& manifest, int seed) {
  serve_file(manifest["files"]["model"], sample_model_bytes(seed));
  serve_file(manifest["files"]["preview"], sample_preview_bytes(seed));
}

void ServedLibrary::serve_catalog(const Json& toys, uint64_t release) {
  server.put("catalog.json", dump_compact(signer.envelope(catalog_of(toys, release))));
}

}  // namespace tumblora::testing
