/*
 * Compares the version and file name in a signature's trusted comment with those of the offered
 * release, exactly and in that order, reporting the first mismatch; a missing field counts as one.
 */
#include "updates/release_binding.hpp"

#include "updates/minisign.hpp"

namespace tumblora {

std::string package_file_name(std::string_view url) {
  // The query goes first, since it may hold slashes itself: "/a/app.tar.gz?from=/b" gives
  // "app.tar.gz", not "b".
  const size_t end = url.find_first_of("?#");
  url = url.substr(0, end);
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::optional<std::string> release_binding_failure(const UpdateRelease& release,
                                                   std::string_view comment) {
  const auto version = trusted_comment_field(comment, "version");
  if (!version || *version != release.version) {
    return "the signature's trusted comment does not name version " + release.version;
  }
  const std::string file = package_file_name(release.url);
  const auto signed_file = trusted_comment_field(comment, "file");
  if (!signed_file || *signed_file != file) {
    return "the signature's trusted comment does not name the package file " + file;
  }
  return std::nullopt;
}

}  // namespace tumblora
