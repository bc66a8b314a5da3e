// An update package unpacked as the installer does, into a destination inside a sandbox folder.
// Anything the unpack leaves outside the destination, or a link inside it, is a fault. The first
// byte picks the form: 0 the package bytes as they arrive; otherwise the rest is a tar that this
// harness compresses with gzip, so that the archive headers are what gets mutated.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>

#include "fuzz_input.hpp"
#include "updates/package_unpack.hpp"

using namespace tumblora;
namespace fs = std::filesystem;

namespace {

std::string gzipped(std::string_view bytes) {
  std::string out(bytes.size() + 4096, '\0');
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_raw(writer);
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(writer, entry);
  archive_write_data(writer, bytes.data(), bytes.size());
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

void check_sandbox(const fs::path& sandbox, const fs::path& destination) {
  for (const auto& entry : fs::directory_iterator(sandbox)) {
    if (entry.path() != destination) __builtin_trap();  // written outside the destination
  }
  if (!fs::exists(destination)) return;
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink()) __builtin_trap();
    if (!entry.is_regular_file() && !entry.is_directory()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  const std::string package = data[0] == 0 ? std::string(rest) : gzipped(rest);
  // The sandbox sits one level down, so that a ".." escape lands inside the watched folder.
  const fs::path sandbox = fuzzing::scratch_folder() / "outer" / "sandbox";
  const fs::path destination = sandbox / "unpacked";
  fs::remove_all(fuzzing::scratch_folder() / "outer");
  fs::create_directories(sandbox);
  try {
    unpack_package(package, destination);
  } catch (const std::runtime_error&) {
  }
  check_sandbox(sandbox, destination);
  for (const auto& entry : fs::directory_iterator(fuzzing::scratch_folder() / "outer")) {
    if (entry.path() != sandbox) __builtin_trap();
  }
  fs::remove_all(fuzzing::scratch_folder() / "outer");
  return 0;
}
