/*
 * Turns the update server's answer into an UpdateRelease, checking it field by field. The first
 * check that fails ends the parse with its text and no release; on success the error is empty.
 */
#include "updates/update_manifest.hpp"

#include "context/semantic_version.hpp"
#include "support/json.hpp"

namespace tumblora {

namespace {

// Updates travel over HTTPS only: the signature guards the package's bytes, not the privacy of
// what is fetched nor against a network that answers in the server's place.
bool https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme;
}

}  // namespace

ParsedManifest parse_update_manifest(std::string_view body) {
  const auto document = parse_json_limited(body);
  if (!document || !document->is_object())
    return {std::nullopt, "the release manifest is not a JSON object"};
  // Gives a pointer into the parsed document, valid only while that lives, or null when the value
  // is not a text, so a number and a missing field get the same error.
  const auto text = [&](std::string_view key) -> const std::string* {
    const Json& value = member_or_null(*document, key);
    return value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
  };
  const std::string* version = text("version");
  const std::string* url = text("url");
  const std::string* signature = text("signature");
  if (!version || !parse_semantic_version(*version)) {
    return {std::nullopt, "the release manifest has no valid \"version\""};
  }
  if (!url || !https_url(*url)) return {std::nullopt, "the release manifest has no valid \"url\""};
  if (!signature || signature->empty()) {
    return {std::nullopt, "the release manifest has no \"signature\""};
  }
  // Null counts as absent here, but another type refuses the whole manifest: "notes": 7 is an
  // error, not ignored.
  for (std::string_view key : {"notes", "pubDate"}) {
    const Json& value = member_or_null(*document, key);
    if (!value.is_null() && !value.is_string()) {
      return {std::nullopt, "the release manifest's \"" + std::string(key) + "\" is not a text"};
    }
  }
  // The texts are copied, as the document ends with this function.
  UpdateRelease release{*version, *url, *signature, {}, {}};
  if (const std::string* notes = text("notes")) release.notes = *notes;
  if (const std::string* date = text("pubDate")) release.pub_date = *date;
  return {std::move(release), {}};
}

}  // namespace tumblora
