/*
 * Talks to the update server and guards what comes from it. check() fetches the manifest and
 * accepts a newer release only when its signed comment names the same version and file; download()
 * collects that release's package in memory and verifies the signature over its bytes; install()
 * hands the verified package to install_version. The caller runs them in that order, since
 * install() does not verify the package itself. Failures along the way become exceptions carrying
 * a readable text.
 */
#include "updates/updater.hpp"

#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <memory>
#include <stdexcept>

#include "support/timings.hpp"
#include "updates/release_binding.hpp"
#include "updates/version_order.hpp"

namespace tumblora {

namespace {

[[noreturn]] void fail(const std::string& text) {
  throw std::runtime_error(text);
}

std::string status_text(long status) {
  std::string text = std::to_string(status);
  const std::string_view reason = http_reason_phrase(status);
  // An unknown code stands alone: 404 gives "404 Not Found", 599 just "599".
  if (!reason.empty()) text.append(" ").append(reason);
  return text;
}

// The text of a transfer that did not complete.
std::string transfer_failure(const HttpResult& result, uint64_t limit) {
  switch (result.failure) {
    case HttpFailure::timed_out:
      return "the request timed out: " + result.error_text;
    case HttpFailure::too_large:
      return "the answer is larger than " + std::to_string(limit) + " bytes";
    case HttpFailure::cancelled:
      return "the request was cancelled";
    case HttpFailure::refused:
      return "the answer was refused";
    default:
      return result.error_text.empty() ? "the request failed" : result.error_text;
  }
}

std::optional<uint64_t> announced_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // Compared as it stands, so only a name in lower case matches.
    if (name != "content-length") continue;
    uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The whole value must be one number that fits 64 bits. "12x", an empty value or an overflow
    // counts as no announced length, and the download goes on without a total.
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
      return std::nullopt;
    return length;
  }
  return std::nullopt;
}

// Runs in the constructor's initializer list, so an updater with a missing or malformed key never
// comes into being.
MinisignPublicKey public_key(const UpdateSettings& settings) {
  if (settings.public_key.empty()) fail("no update public key is configured");
  auto parsed = parse_minisign_public_key(settings.public_key);
  if (!parsed.key) fail("invalid update public key: " + parsed.error);
  return *parsed.key;
}

}  // namespace

std::string updater_user_agent(const std::string& running_version) {
  return "Tumblora/" + running_version;
}

Updater::Updater(const UpdaterOptions& options)
    : options_(options), key_(public_key(options.settings)), client_(options.extra_ca_file) {
  if (options.settings.endpoint.empty()) fail("no update endpoint is configured");
  if (!options.settings.endpoint.starts_with("https://")) {
    fail("the update endpoint is not an https address");
  }
}

asio::awaitable<std::optional<UpdateRelease>> Updater::check() const {
  HttpRequest request;
  request.url = resolve_update_endpoint(options_.settings.endpoint);
  request.headers = {{"Accept", "application/json"},
                     {"User-Agent", updater_user_agent(options_.running_version)}};
  request.timeout = timings().update_check_limit;
  request.max_body_bytes = kUpdateManifestLimit;
  HttpHandlers handlers;
  HttpResult result =
      co_await client_.async_perform(std::move(request), std::move(handlers), asio::use_awaitable);
  if (!result.ok()) fail(transfer_failure(result, kUpdateManifestLimit));
  // Handled before the range test below, which 204 would pass, leaving an empty body to fail as a
  // manifest.
  if (result.status == 204) co_return std::nullopt;
  if (result.status < 200 || result.status > 299) {
    fail("the update server answered with status: " + status_text(result.status));
  }
  ParsedManifest manifest = parse_update_manifest(result.body);
  if (!manifest.release) fail(manifest.error);
  // Compared before the signature is looked at, so an old or equal release ends quietly even if
  // its signature would not hold.
  if (!is_newer_version(manifest.release->version, options_.running_version))
    co_return std::nullopt;
  std::string comment;
  // The package is not here yet, so only the signed comment can be verified; download() checks the
  // package's bytes. The binding check below relies on this comment being verified first.
  if (auto error = verify_minisign_comment(manifest.release->signature, key_, &comment)) {
    fail("the release's signature is not valid: " + *error);
  }
  if (auto error = release_binding_failure(*manifest.release, comment)) fail(*error);
  co_return std::move(manifest.release);
}

asio::awaitable<std::string> Updater::download(const UpdateRelease& release,
                                               ChunkCallback on_chunk) const {
  // Written by the handlers and read after the transfer. Shared ownership keeps it alive as long
  // as either handler exists.
  struct Received {
    std::string body;
    std::optional<uint64_t> total;
    long refused_status = 0;
    bool announced_too_large = false;
  };
  auto received = std::make_shared<Received>();

  HttpRequest request;
  request.url = release.url;
  request.headers = {{"Accept", "application/octet-stream"},
                     {"User-Agent", updater_user_agent(options_.running_version)}};
  // The stall limit guards the download instead of a total time, as a large package may rightly
  // take long: 512 MiB at 1 MiB per second needs over eight minutes.
  request.timeout = std::chrono::milliseconds(0);
  request.stall_limit = timings().download_stall_limit;
  request.max_body_bytes = kUpdatePackageLimit;
  HttpHandlers handlers;
  // Returning false ends the transfer before a body is collected. The reason is noted in
  // `received`, because the transfer's own result would only say that the answer was refused.
  handlers.on_headers = [received](long status, const HttpHeaders& headers) {
    if (status < 200 || status > 299) {
      received->refused_status = status;
      return false;
    }
    received->total = announced_length(headers);
    // Refuses an announced size at once; max_body_bytes covers a body whose length was not
    // announced or not readable.
    if (received->total && *received->total > kUpdatePackageLimit) {
      received->announced_too_large = true;
      return false;
    }
    return true;
  };
  handlers.on_chunk = [received, on_chunk = std::move(on_chunk)](std::string_view chunk) {
    received->body.append(chunk);
    if (on_chunk) on_chunk(chunk.size(), received->total);
    return true;
  };
  HttpResult result =
      co_await client_.async_perform(std::move(request), std::move(handlers), asio::use_awaitable);
  // These two reasons come before the general test of the result, which would hide them behind a
  // less exact text.
  if (received->refused_status != 0) {
    fail("Download request failed with status: " + status_text(received->refused_status));
  }
  if (received->announced_too_large || result.failure == HttpFailure::too_large) {
    fail("the update package is larger than " + std::to_string(kUpdatePackageLimit) + " bytes");
  }
  if (!result.ok())
    fail("the update package could not be downloaded: " +
         transfer_failure(result, kUpdatePackageLimit));
  if (result.status < 200 || result.status > 299) {
    fail("Download request failed with status: " + status_text(result.status));
  }

  std::string package = std::move(received->body);
  // The captured references stay valid because the coroutine's frame holds the package until the
  // awaited work is done.
  auto verify = [&package, &release, &key = key_]() -> std::optional<std::string> {
    std::string comment;
    // The signature comes first, since it yields the comment the binding is judged by. The binding
    // is checked again here because the release is whatever the caller passed in.
    if (auto error = verify_minisign(package, release.signature, key, &comment)) return error;
    return release_binding_failure(release, comment);
  };
  // Checking up to 512 MiB takes a while, so it goes through run_blocking instead of running in
  // the coroutine itself.
  const std::optional<std::string> mismatch = co_await run_blocking(std::move(verify));
  if (mismatch) fail("the update package's signature is not valid: " + *mismatch);
  co_return package;
}

asio::awaitable<std::filesystem::path> Updater::install(const UpdateRelease& release,
                                                        std::string package) const {
  if (!options_.layout) {
    fail("this copy of Tumblora is not installed in a versions folder and cannot update itself");
  }
  // Captures by reference to avoid copying the package; both it and this updater must outlive the
  // await.
  auto unpack = [&layout = *options_.layout, &version = release.version, &package] {
    return install_version(layout, version, package);
  };
  co_return co_await run_blocking(std::move(unpack));
}

// The texts are literals, so the returned views stay valid for the whole run. status_text takes
// the empty view as "no phrase" and leaves out the space.
std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace tumblora
