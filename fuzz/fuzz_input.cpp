/*
 * Makes one temporary folder per process, on the first request for it, and deletes it with its
 * contents when static objects are destroyed.
 */
#include "fuzz_input.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tumblora::fuzzing {

namespace {

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tumblora-fuzz-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so the path can be taken from `pattern` only
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    path = pattern;
  }
  ~Scratch() {
    // With an error_code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& scratch_folder() {
  static Scratch scratch;
  return scratch.path;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tumblora::fuzzing
