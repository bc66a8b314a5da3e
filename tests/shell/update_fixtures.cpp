/*
 * Builds what the update tests need, signed release files, tar packages, an installed application
 * folder and a local update server, and joins them in one test fixture. The fixture's constructor
 * sets up the engine, the TLS files and the server; a test then sets answers, starts the server,
 * calls make_updates and runs checks or installs. Server handlers run on other threads than the
 * test, so canned answers and counters sit behind the server's lock. The default stop and restart
 * steps only record that they ran, behind a second lock.
 */
#include "update_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "support/crypto.hpp"
#include "support/test_tls.hpp"

namespace tumblora::update_testing {

namespace {

// The explicit size keeps zero bytes, which raw keys and signatures can contain.
std::string bytes(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::string ed25519_sign(std::string_view message, const std::array<unsigned char, 64>& secret) {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret.data());
  return bytes(signature, sizeof signature);
}

}  // namespace

// The seed is one byte repeated 32 times, so the same arguments give the same key pair on each
// run. sodium_init returns 1 when the library is already initialised; only a negative result is a
// failure.
SigningKey::SigningKey(unsigned char seed_byte, std::array<unsigned char, 8> key_id)
    : key_id_(key_id) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, 32> seed;
  seed.fill(seed_byte);
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
}

// Base64 is applied twice: once to the 42 key bytes (2 for the algorithm, 8 for the id, 32 for the
// key), then to the whole two-line file.
std::string SigningKey::public_key_setting() const {
  char id_text[17];
  // The comment shows the id as a little-endian number.
  for (int i = 0; i < 8; ++i) std::snprintf(id_text + 2 * i, 3, "%02X", key_id_[7 - i]);
  const std::string key_line =
      "Ed" + bytes(key_id_.data(), key_id_.size()) + bytes(public_key_.data(), public_key_.size());
  const std::string file = "untrusted comment: minisign public key " + std::string(id_text) + "\n" +
                           base64_encode(key_line) + "\n";
  return base64_encode(file);
}

// Makes two signatures: one over the message or its digest, and a global one that ties the trusted
// comment to the first. Only `trusted_comment` is signed and only `shown_comment` is written, so
// the global signature fails to verify when the two differ.
std::string SigningKey::signature_file(std::string_view message, bool prehashed,
                                       std::string trusted_comment,
                                       std::string shown_comment) const {
  std::string signature;
  // The two-letter tag must match the form chosen here: "ED" tells a verifier to hash the message
  // to 64 bytes first, "Ed" to verify the message itself.
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    signature = ed25519_sign(bytes(digest, sizeof digest), secret_key_);
  } else {
    signature = ed25519_sign(message, secret_key_);
  }
  const std::string line =
      std::string(prehashed ? "ED" : "Ed") + bytes(key_id_.data(), key_id_.size()) + signature;
  // Covers the raw 64 signature bytes followed by the comment text, without the tag, the key id or
  // the "trusted comment: " prefix.
  const std::string global = ed25519_sign(signature + trusted_comment, secret_key_);
  const std::string file = "untrusted comment: signature from minisign secret key\n" +
                           base64_encode(line) + "\ntrusted comment: " + shown_comment + "\n" +
                           base64_encode(global) + "\n";
  return base64_encode(file);
}

std::string SigningKey::sign(std::string_view message, bool prehashed,
                             std::string trusted_comment) const {
  return signature_file(message, prehashed, trusted_comment, trusted_comment);
}

// The package signature stays good and only the timestamp differs, so a verifier that skips the
// global signature would accept this file.
std::string SigningKey::sign_with_forged_comment(std::string_view message) const {
  return signature_file(message, true, "timestamp:1700000000\tfile:tumblora.tar.gz",
                        "timestamp:1800000000\tfile:tumblora.tar.gz");
}

std::string SigningKey::sign_release(std::string_view message, const std::string& version,
                                     const std::string& file, bool prehashed) const {
  return sign(message, prehashed, release_comment(version, file));
}

std::string release_comment(const std::string& version, const std::string& file) {
  return "timestamp:1700000000\tfile:" + file + "\tversion:" + version;
}

// The archive is written straight into a string through a callback. Entries are not checked or
// reordered, so a test can build packages with links, fifos or paths that lead outside.
std::string make_package(const std::vector<PackageEntry>& entries) {
  std::string output;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // libarchive takes a plain function pointer, so the lambda captures nothing and reaches the
  // string through the client data pointer. Returning the full length reports that the whole block
  // was taken.
  const auto append = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  archive_write_open(writer, &output, nullptr, append, nullptr);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case PackageEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The declared size includes the hole: a hole of 1000 bytes and 10 bytes of content give
        // 1010, with the sparse map placing the data at offset 1000.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.hole + item.content.size()));
        if (item.hole > 0) {
          archive_entry_sparse_add_entry(entry, static_cast<la_int64_t>(item.hole),
                                         static_cast<la_int64_t>(item.content.size()));
        }
        break;
      case PackageEntry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case PackageEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.link_target.c_str());
        break;
      case PackageEntry::Kind::hardlink:
        // In libarchive a hard link is no file type of its own: the entry is a regular file with a
        // link target, and it carries no content here.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.link_target.c_str());
        break;
      case PackageEntry::Kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (item.kind == PackageEntry::Kind::file && !item.content.empty()) {
      archive_write_data(writer, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the tar end blocks and the gzip trailer into `output`, so the string is not a
  // complete archive before this.
  archive_write_close(writer);
  archive_write_free(writer);
  return output;
}

// The modes differ on purpose of variety: 04755 carries the set-user-ID bit and 0666 lets everyone
// write. "./resources/" has no folder entry, so an unpacker has to create that parent itself.
std::vector<PackageEntry> application_files(const std::string& version) {
  using Kind = PackageEntry::Kind;
  return {
      {"./", Kind::folder, "", 0755, ""},
      {"./tumblora", Kind::file, "#!/bin/sh\necho " + version + "\n", 0755, ""},
      {"./engine/", Kind::folder, "", 0755, ""},
      {"./engine/tumblora", Kind::file, "engine " + version, 04755, ""},
      {"./engine/tumblora.pck", Kind::file, "pack " + version, 0666, ""},
      {"./resources/content-config.json", Kind::file, "{}", 0644, ""},
  };
}

// `folder_` is declared before `root_`, so the temporary folder exists when the path is formed.
// add_version must come first because it also creates `root_`, where the link goes.
InstalledApplication::InstalledApplication() : root_(folder_.path() / "app") {
  add_version("0.3.5");
  fs::create_symlink("versions/0.3.5", root_ / "current");
}

void InstalledApplication::add_version(const std::string& version) {
  const fs::path folder = root_ / "versions" / version;
  fs::create_directories(folder);
  testing::write_text(folder / "tumblora", "#!/bin/sh\necho " + version + "\n");
  fs::permissions(folder / "tumblora", fs::perms(0755));
}

// The running version's folder is fixed at 0.3.5, whatever add_version has added since.
InstallLayout InstalledApplication::layout() const {
  return InstallLayout{root_, "tumblora", root_ / "versions" / "0.3.5"};
}

// Gives the link's stored text, such as "versions/0.3.5", so expectations need not know the
// temporary folder's path.
fs::path InstalledApplication::current_target() const {
  return fs::read_symlink(root_ / "current");
}

std::vector<std::string> InstalledApplication::version_folders() const {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(root_ / "versions")) {
    names.push_back(item.path().filename().string());
  }
  // Directory iteration has no set order. The sort is by text, so "0.10.0" comes before "0.3.5".
  std::sort(names.begin(), names.end());
  return names;
}

// The gate never closes again, so later waiters pass at once. Setting the flag under the lock
// keeps a waiter from missing the wake-up between its test and its sleep.
void Gate::open() {
  std::lock_guard guard(lock_);
  open_ = true;
  changed_.notify_all();
}

// Returns false when 30 seconds pass without an opening, which keeps a failed test from holding a
// server thread forever.
bool Gate::wait() {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, 30s, [&] { return open_; });
}

UpdateServer::UpdateServer() {
  add_routes();
}

UpdateServer::UpdateServer(const testing::TestTls& tls) : server_(tls) {
  add_routes();
}

void UpdateServer::add_routes() {
  const std::string manifest_path = "/tumblora/latest/" + std::string(update_target()) + "-" +
                                    std::string(update_arch()) + ".json";
  // The handler uses `this`, so the object must stay in place while its server runs.
  server().Get(manifest_path, [this](const httplib::Request&, httplib::Response& response) {
    std::shared_ptr<Gate> gate;
    CannedAnswer answer;
    {
      std::lock_guard guard(lock_);
      // Each request takes its answer by arrival order, before it waits at a gate. With two
      // answers, requests 0, 1 and 2 get answers 0, 1 and 1.
      const size_t index = static_cast<size_t>(manifest_requests_++);
      gate = manifest_gate_;
      if (!manifest_answers_.empty()) {
        answer = manifest_answers_[std::min(index, manifest_answers_.size() - 1)];
      } else {
        answer = {204, "", "application/json"};
      }
    }
    // The wait happens outside the lock; otherwise a held request would block the setters and
    // manifest_requests(), which a test calls meanwhile.
    if (gate) gate->wait();
    response.status = answer.status;
    if (!answer.body.empty()) response.set_content(answer.body, answer.content_type);
  });
  // The pattern takes a single path segment, so a name containing a slash does not match.
  // Unregistered names answer 404.
  server().Get(R"(/packages/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 std::lock_guard guard(lock_);
                 auto found = packages_.find(request.matches[1].str());
                 if (found == packages_.end()) {
                   response.status = 404;
                   return;
                 }
                 response.status = found->second.status;
                 response.set_content(found->second.body, "application/octet-stream");
               });
}

void UpdateServer::start() {
  server_.start();
}

// The request counter is not reset. After one request, a new list of two answers starts with its
// second.
void UpdateServer::set_manifest_answers(std::vector<CannedAnswer> answers) {
  std::lock_guard guard(lock_);
  manifest_answers_ = std::move(answers);
}

void UpdateServer::set_manifest(int status, std::string body) {
  set_manifest_answers({{status, std::move(body), "application/json"}});
}

void UpdateServer::offer(const std::string& version, const std::string& url,
                         const std::string& signature) {
  set_manifest(200, manifest_text(version, url, signature));
}

void UpdateServer::set_package(const std::string& name, int status, std::string bytes) {
  std::lock_guard guard(lock_);
  packages_[name] = {status, std::move(bytes), "application/octet-stream"};
}

// A request that has already picked up a gate keeps waiting at it; passing null only lets later
// requests through.
void UpdateServer::hold_manifest(std::shared_ptr<Gate> gate) {
  std::lock_guard guard(lock_);
  manifest_gate_ = std::move(gate);
}

int UpdateServer::manifest_requests() const {
  std::lock_guard guard(lock_);
  return manifest_requests_;
}

// The placeholders stay unfilled here; add_routes registers the same path with the build's own
// target and architecture filled in.
std::string UpdateServer::endpoint() const {
  return server_.base_url() + "/tumblora/latest/{{target}}-{{arch}}.json";
}

std::string UpdateServer::package_url(const std::string& name) const {
  return server_.base_url() + "/packages/" + name;
}

std::string UpdateServer::url(const std::string& path) const {
  return server_.base_url() + path;
}

std::string manifest_text(const std::string& version, const std::string& url,
                          const std::string& signature) {
  return dump_compact(Json{{"version", version},
                           {"url", url},
                           {"signature", signature},
                           {"notes", "Fixes and improvements."},
                           {"pubDate", "2025-01-02T03:04:05Z"}});
}

UpdateTest::UpdateTest() : saved_timings_(timings()) {
  // A handle of its own (same desktop): registered with `app_`, the engine must not own it.
  engine_ = create_engine(AppHandle(desktop_), scratch_.path() / "profile");
  app_.manage(engine_);
  // Updates travel over HTTPS only.
  fs::create_directories(scratch_.path() / "tls");
  tls_ = testing::make_test_tls(scratch_.path() / "tls");
  server_ = std::make_unique<UpdateServer>(*tls_);
}

// Timings are shared by the whole process, so a limit shortened in one test would otherwise reach
// the next.
UpdateTest::~UpdateTest() {
  timings() = saved_timings_;
}

void UpdateTest::make_updates(std::optional<UpdateHooks> hooks,
                              std::optional<std::string> public_key) {
  // The default steps run on the runtime's threads while the test reads the records, hence the
  // lock. The stop step has no suspension point while it holds it.
  if (!hooks) {
    hooks = UpdateHooks{
        .stop_engine = [this](const AppHandle&) -> asio::awaitable<void> {
          std::lock_guard guard(record_lock_);
          ++stops_;
          co_return;
        },
        .restart =
            [this](const std::vector<std::string>& command_line, const std::string&) {
              std::lock_guard guard(record_lock_);
              restarts_.push_back(command_line);
            },
        .resume_engine = nullptr,
    };
  }
  UpdaterOptions options{
      .settings = {server_->endpoint(), public_key.value_or(key_.public_key_setting())},
      .running_version = "0.3.5",
      .extra_ca_file = tls_ ? std::optional<fs::path>(tls_->ca_certificate) : std::nullopt,
      .layout = installed_.layout(),
  };
  app_.manage(std::make_shared<Updates>(std::move(options), std::move(*hooks)));
}

// A snapshot without an "update" member gives null, so the result has one value for each recorded
// snapshot event.
std::vector<Json> UpdateTest::update_publications() const {
  std::vector<Json> values;
  for (const auto& event : desktop_->events_named("engine:snapshot")) {
    values.push_back(member_or_null(event.payload, "update"));
  }
  return values;
}

Json UpdateTest::current_update() const {
  return member_or_null(current_snapshot(*engine_), "update");
}

// Blocks the calling thread until the task ends; a test that must act during a check uses
// spawn_task instead.
void UpdateTest::check(bool user_initiated) {
  run_task(check_for_update(app_, user_initiated));
}

// Calls the command's task directly, without a dispatcher.
CommandAnswer UpdateTest::install() {
  return run_task(update_install(app_));
}

std::vector<std::vector<std::string>> UpdateTest::restarts() const {
  std::lock_guard guard(record_lock_);
  return restarts_;
}

int UpdateTest::stops() const {
  std::lock_guard guard(record_lock_);
  return stops_;
}

}  // namespace tumblora::update_testing
