// `Content`: the toy library's one shared record. Its fixed fields are set at creation and read
// without locking; everything that changes lives in `ContentState` behind `lock`.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "content/index_save_queue.hpp"
#include "content/verified_files.hpp"
#include "content/version.hpp"
#include "support/crypto.hpp"
#include "support/json.hpp"

namespace tumblora {

// One running download, keyed by toy id in `ContentState::downloads`.
struct DownloadEntry {
  std::string phase = "downloading";  // "downloading" or "verifying"
  double progress = 0.0;              // fraction of the toy's bytes received, 0 to 1
  // Set by a cancel request; the download task holds the other reference and stops on seeing it.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  // The file name ("<sha256>.glb") of the model this download installs. Removals and model
  // replacements never delete a file named here while the download runs.
  std::string model_file;
};

// An installed toy: the install record as read or written ({"envelope", "id", ...}) and its
// manifest.
struct InstalledToy {
  Json record;
  Json manifest;
};

// The catalogue a library holds before any is accepted.
Json empty_catalog();

struct ContentState {
  Json catalog = empty_catalog();       // the verified catalogue in use
  std::optional<Json> envelope;         // the signed envelope `catalog` was verified from, as read
  std::string status = "unconfigured";  // "unconfigured", "loading", "ready", "offline", "error"
  std::optional<std::string> catalog_error;  // message of the last failed catalogue refresh
  std::map<std::string, InstalledToy> installed;
  std::map<std::string, std::string> errors;  // toy id to its last failed download's message
  std::map<std::string, DownloadEntry> downloads;
  std::set<std::string> images;    // verified image file names ("<sha256>.png") in content_dir
  uint64_t index_generation = 0;   // rises with every copy taken for an install index save
  uint64_t snapshot_sequence = 0;  // rises with every snapshot built for publication
};

// Receives every new content snapshot; the set-up hook publishes it under "content".
using ContentChangeCallback = std::function<void(const Json& snapshot)>;

struct Content {
  Content(std::filesystem::path content_folder, std::optional<std::string> base,
          std::optional<Ed25519PublicKey> key, Version version, ContentChangeCallback callback);
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  const bool configured;
  const Ed25519PublicKey verifying_key;  // meaningful only when configured
  const std::filesystem::path content_dir;
  const std::optional<std::string> base_url;  // present only when configured
  const ContentChangeCallback on_change;
  const Version app_version;

  // The library lock. Held only for short sections that neither wait on the network, read files,
  // verify, nor call `on_change`; no other lock of the program is taken while holding it.
  mutable std::mutex lock;
  ContentState state;

  // Orders the writes of installed.json and godot-index.json (never used under `lock`).
  IndexSaveQueue index_saves;

  // Orders publication: held while `on_change` runs (never taken under `lock`), guarding the
  // sequence number of the newest snapshot published.
  std::mutex publish_gate;
  uint64_t published_sequence = 0;

  // The files that passed the full check, by identity; a cache, so it may change under `const`.
  mutable VerifiedFiles verified_files;
  // Held for the whole of a catalogue refresh, so refreshes never overlap (never taken under
  // `lock`).
  std::mutex refresh_gate;
};

using ContentPtr = std::shared_ptr<Content>;

// A new library for the content folder. Never fails: a missing or faulty configuration gives an
// unconfigured library; an application version that does not parse counts as 0.0.0.
ContentPtr create_content(std::filesystem::path content_folder, const std::optional<Json>& config,
                          std::string_view app_version, ContentChangeCallback on_change);

}  // namespace tumblora
