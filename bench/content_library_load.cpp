// Loads libraries of 1, 32 and 128 installed toys the way the program starts (cached catalogue,
// install records each carrying the signed catalogue they were installed from, half of them from an
// older release, model and image checks, the install index saved and the snapshot published) and
// builds one content snapshot. Beside each, in the same run, it times reading and parsing the same
// files (catalog.json and installed.json) with the program's own JSON reader (the baseline) and
// with nlohmann::json alone, and prints each time with its ratio to the baseline. Each figure is
// taken with nothing the others made still in memory. The targets, load over the baseline: 3 for
// one record (the catalogue's own check is a fixed cost), 1.2 for 32 and for 128 records. Exits
// with 1 when any size misses its target. `content_library_load <records>` measures one size only.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "content/content_snapshot.hpp"
#include "content/library_load.hpp"
#include "support/crypto.hpp"
#include "support/json.hpp"
#include "support/json_store.hpp"

namespace {

namespace fs = std::filesystem;
using tumblora::Json;
using Clock = std::chrono::steady_clock;

constexpr int kToys = 128;
constexpr int kRounds = 9;
struct Size {
  int records;
  double target;  // the load over the baseline
};
constexpr Size kSizes[] = {{1, 3.0}, {32, 1.2}, {128, 1.2}};

void put_u32_le(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u32_be(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A GLB with a JSON chunk and a 4 KiB binary chunk, different for every seed.
std::string model_bytes(int seed) {
  std::string json =
      R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[]}],"nodes":[{"mesh":0}],)"
      R"("extras":{"seed":)" +
      std::to_string(seed) + "}}";
  while (json.size() % 4 != 0) json.push_back(' ');
  constexpr uint32_t kBinary = 4096;
  std::string out = "glTF";
  put_u32_le(out, 2);
  put_u32_le(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + kBinary));
  put_u32_le(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json;
  put_u32_le(out, kBinary);
  out.append("BIN\0", 4);
  for (uint32_t i = 0; i < kBinary; ++i) out.push_back(static_cast<char>((i * 31 + seed) % 251));
  return out;
}

// A PNG signature and header chunk followed by 2 KiB of data: all the image check reads.
std::string image_bytes(int seed, int variant) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_u32_be(out, 13);
  out += "IHDR";
  put_u32_be(out, static_cast<uint32_t>(64 + variant));
  put_u32_be(out, static_cast<uint32_t>(64 + seed % 64));
  out.append(std::string("\x08\x06\x00\x00\x00", 5));
  out.append(2048, static_cast<char>(seed));
  return out;
}

Json descriptor(const std::string& bytes, const char* extension) {
  const std::string digest = tumblora::sha256_hex(bytes);
  return Json{
      {"bytes", bytes.size()}, {"path", "files/" + digest + "." + extension}, {"sha256", digest}};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Library {
  fs::path dir;
  Json config;
};

std::string sign(const std::string& payload, const unsigned char* secret_key) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       secret_key);
  return signature;
}

// 128 catalogue toys, each with a model, a preview and two presets on disk; the first `installed`
// are installed, every other one from the older release (whose catalogue lists the same toys).
Library make_library(const fs::path& root, int installed) {
  Library library{root / "content", Json()};
  fs::create_directories(library.dir);
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  unsigned char seed[crypto_sign_SEEDBYTES];
  std::fill(std::begin(seed), std::end(seed), 7);
  crypto_sign_seed_keypair(public_key, secret_key, seed);
  tumblora::Ed25519PublicKey key;
  std::copy(std::begin(public_key), std::end(public_key), key.begin());
  library.config = {{"baseUrl", "https://content.example.test"},
                    {"publicKey", tumblora::ed25519_public_key_to_pem(key)}};

  Json toys = Json::array();
  for (int i = 0; i < kToys; ++i) {
    const std::string model = model_bytes(i);
    const std::string preview = image_bytes(i, 0);
    const std::string amber = image_bytes(i, 1);
    const std::string blue = image_bytes(i, 2);
    Json files = {
        {"model", descriptor(model, "glb")},
        {"preview", descriptor(preview, "png")},
        {"presets", {{"amber", descriptor(amber, "png")}, {"blue", descriptor(blue, "png")}}}};
    write_file(library.dir / (files["model"]["sha256"].get<std::string>() + ".glb"), model);
    for (const auto& [bytes, file] : {std::pair{preview, files["preview"]},
                                      {amber, files["presets"]["amber"]},
                                      {blue, files["presets"]["blue"]}}) {
      write_file(library.dir / (file["sha256"].get<std::string>() + ".png"), bytes);
    }
    const std::string id = "toy-" + std::to_string(i);
    toys.push_back(Json{{"behavior", "spinner"},
                        {"description", "A spinner with a long description of what it does."},
                        {"discovery", {{"aliases", {"fidget", "spin"}}, {"intentIds", {"calm"}}}},
                        {"family", "spinners"},
                        {"files", files},
                        {"id", id},
                        {"name", "Spinner " + std::to_string(i)},
                        {"settings", {{"arms", 3}, {"friction", 0.2}}},
                        {"subtitle", "Smooth bearings"},
                        {"version", 1}});
  }
  std::vector<Json> envelopes;
  for (int release : {4, 5}) {
    const std::string payload =
        tumblora::dump_compact(Json{{"release", release}, {"schemaVersion", 2}, {"toys", toys}});
    envelopes.push_back({{"payload", tumblora::base64_encode(payload)},
                         {"signature", tumblora::base64_encode(sign(payload, secret_key))}});
  }
  write_file(library.dir / "catalog.json", tumblora::dump_compact(envelopes.back()));
  Json records = Json::array();
  for (int i = 0; i < installed; ++i) {
    records.push_back(Json{{"envelope", envelopes[i % 2]}, {"id", toys[i]["id"]}});
  }
  write_file(library.dir / "installed.json", tumblora::dump_compact(records));
  return library;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double load, snapshot, baseline, plain;
  size_t installed_json_bytes;
};

Figures measure(const fs::path& root, int installed_count) {
  const Library library = make_library(root / std::to_string(installed_count), installed_count);
  std::vector<double> loads, snapshots, parses, plains;
  size_t installed = 0;
  for (int round = 0; round <= kRounds; ++round) {
    // Each figure is taken with nothing of the others still held, so none pays for memory the
    // others keep: the baseline's values are dropped before the load starts.
    auto start = Clock::now();
    double parse = 0;
    {
      const auto catalog = tumblora::read_json_file(library.dir / "catalog.json");
      const auto records = tumblora::read_json_file(library.dir / "installed.json");
      parse = seconds_since(start);
      if (!catalog || !records || records->size() != static_cast<size_t>(installed_count)) {
        std::fprintf(stderr, "the library's files did not read back\n");
        std::exit(1);
      }
    }

    start = Clock::now();
    double plain = 0;
    {
      const Json plain_catalog = Json::parse(read_file(library.dir / "catalog.json"));
      const Json plain_records = Json::parse(read_file(library.dir / "installed.json"));
      plain = seconds_since(start);
    }

    start = Clock::now();
    const auto content =
        tumblora::create_content(library.dir, library.config, "1.0.0", [](const Json&) {});
    tumblora::load_content(*content);
    const double load = seconds_since(start);

    start = Clock::now();
    const Json snapshot = tumblora::content_snapshot(*content);
    const double build = seconds_since(start);
    installed = 0;
    for (const Json& entry : snapshot["toys"]) installed += entry["installed"] == true;

    if (round == 0) continue;  // the first round warms the page cache and the code paths
    loads.push_back(load);
    snapshots.push_back(build);
    parses.push_back(parse);
    plains.push_back(plain);
  }
  if (installed != static_cast<size_t>(installed_count)) {
    std::fprintf(stderr, "only %zu of %d toys were restored\n", installed, installed_count);
    std::exit(1);
  }
  return {median(loads), median(snapshots), median(parses), median(plains),
          static_cast<size_t>(fs::file_size(library.dir / "installed.json"))};
}

}  // namespace

int main(int argc, char** argv) {
  // One size only when a record count is given (to profile it): 1, 32 or 128.
  const int only = argc > 1 ? std::atoi(argv[1]) : 0;
  if (sodium_init() < 0) return 1;
  char pattern[] = "/tmp/tumblora-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root(pattern);
  std::printf("library load, %d catalogue toys, records from two releases, median of %d rounds\n",
              kToys, kRounds);
  std::printf("  baseline: the program's JSON reader on catalog.json + installed.json\n");
  std::printf("  %7s %12s %10s %10s %8s %8s %10s %10s\n", "records", "installed.json", "load ms",
              "base ms", "ratio", "target", "nlohmann", "snapshot");
  bool met = true;
  for (const Size& size : kSizes) {
    if (only != 0 && size.records != only) continue;
    const Figures f = measure(root, size.records);
    const double ratio = f.load / f.baseline;
    met = met && ratio <= size.target;
    std::printf("  %7d %11.2fMB %10.2f %10.2f %8.3f %8.1f %8.2fms %8.2fms  %s\n", size.records,
                static_cast<double>(f.installed_json_bytes) / 1e6, f.load * 1000, f.baseline * 1000,
                ratio, size.target, f.plain * 1000, f.snapshot * 1000,
                ratio <= size.target ? "met" : "MISSED");
  }
  std::printf("verdict: load over the baseline <= 3 / 1.2 / 1.2 for 1 / 32 / 128 records: %s\n",
              met ? "met" : "MISSED");
  fs::remove_all(root);
  return met ? 0 : 1;
}
