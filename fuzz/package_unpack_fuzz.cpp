// An update package unpacked as the installer does, into a destination inside a sandbox folder.
// Anything the unpack leaves outside the destination, a link inside it, files together larger than
// the size limit, or files holding more bytes than the archive carries (a sparse entry's holes) is
// a fault. The first byte picks the form: its low bit 0 the package bytes as they arrive, 1 a tar
// that this harness compresses with gzip, so that the archive headers are what gets mutated; its
// other bits n the size limit: the installer's for n = 0, else (n - 1) * 64 bytes, so that the
// limit is reached by small inputs.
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

// The length of the tar inside the package: what its files' data can come from.
uint64_t carried_bytes(std::string_view package) {
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_raw(reader);
  uint64_t length = package.size();
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(reader, package.data(), package.size()) == ARCHIVE_OK &&
      archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    length = 0;
    char buffer[16384];
    la_ssize_t got;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) length += got;
  }
  archive_read_free(reader);
  return length;
}

void check_sandbox(const fs::path& sandbox, const fs::path& destination, uint64_t limit,
                   uint64_t carried) {
  for (const auto& entry : fs::directory_iterator(sandbox)) {
    if (entry.path() != destination) __builtin_trap();  // written outside the destination
  }
  if (!fs::exists(destination)) return;
  uint64_t unpacked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink()) __builtin_trap();
    if (!entry.is_regular_file() && !entry.is_directory()) __builtin_trap();
    if (entry.is_regular_file()) unpacked += entry.file_size();
  }
  if (unpacked > limit) __builtin_trap();    // past the size limit
  if (unpacked > carried) __builtin_trap();  // holes made up bytes the package does not carry
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzzing::as_text(data + 1, size - 1);
  const std::string package = (data[0] & 1) == 0 ? std::string(rest) : gzipped(rest);
  const unsigned limit_step = data[0] >> 1;
  const uint64_t limit = limit_step == 0 ? kUnpackedSizeLimit : (limit_step - 1) * 64ull;
  // The sandbox sits one level down, so that a ".." escape lands inside the watched folder.
  const fs::path sandbox = fuzzing::scratch_folder() / "outer" / "sandbox";
  const fs::path destination = sandbox / "unpacked";
  fs::remove_all(fuzzing::scratch_folder() / "outer");
  fs::create_directories(sandbox);
  try {
    unpack_package(package, destination, limit);
  } catch (const std::runtime_error&) {
  }
  check_sandbox(sandbox, destination, limit, carried_bytes(package));
  for (const auto& entry : fs::directory_iterator(fuzzing::scratch_folder() / "outer")) {
    if (entry.path() != sandbox) __builtin_trap();
  }
  fs::remove_all(fuzzing::scratch_folder() / "outer");
  return 0;
}
