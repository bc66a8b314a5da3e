// Writes the harnesses' seed corpora with the test builders: <output>/<harness>/<seed name>.
// Usage: fuzz_seeds <output folder>
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content_fixtures.hpp"
#include "designs/designs_store.hpp"
#include "desk.hpp"
#include "fuzz_input.hpp"
#include "library_fixtures.hpp"
#include "support/crypto.hpp"
#include "update_fixtures.hpp"

using namespace tumblora;
namespace fs = std::filesystem;

namespace {

// Gives each harness its own folder under the root and each seed its own file in it. Two seeds
// with the same harness and name would overwrite each other, the later one staying; files left by
// earlier runs under other names are not removed.
class SeedWriter {
 public:
  explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
  void add(const std::string& harness, const std::string& name, std::string_view bytes) {
    fs::create_directories(root_ / harness);
    fuzzing::write_file(root_ / harness / name, bytes);
  }
  // A seed whose first byte picks the harness's form.
  void add(const std::string& harness, const std::string& name, char form, std::string_view rest) {
    // The form is added by count, not as a C string, so a form of '\0' still becomes a real first
    // byte.
    add(harness, name, std::string(1, form) + std::string(rest));
  }

 private:
  fs::path root_;
};

// The lines a stand-in engine sends for a short session: its hello, then its answers.
void engine_seeds(SeedWriter& seeds) {
  // The engine_lines harness takes the first line as the hello, so each of its seeds has to begin
  // with this one. The token is the one that harness compares with, and the window id is sent as
  // decimal text, not as a number.
  const std::string hello = dump_compact(Json{{"event", "hello"},
                                              {"token", "0123456789abcdef0123456789abcdef"},
                                              {"windowId", "4194313"}}) +
                            "\n";
  // One desk answers all the commands, so each meets the state the earlier ones left: the undo
  // comes right after the remove. Reordering the list changes the answers in the seeds.
  standin::Desk desk(standin::ToyKits({}), {"spinner"}, {"comet"});
  const Json commands[] = {
      {{"kind", "add"}, {"type", "spinner"}, {"requestId", "1"}},
      {{"kind", "colors"}, {"id", "2"}, {"colors", Json::array({"#ff0000"})}, {"requestId", "2"}},
      {{"kind", "remove"}, {"id", "1"}, {"requestId", "3"}},
      {{"kind", "undo"}, {"requestId", "4"}},
      {{"kind", "state"}, {"requestId", "5"}},
      {{"kind", "hide_all"}, {"requestId", "6"}},
  };
  std::string session = hello;
  int index = 0;
  for (const Json& command : commands) {
    std::string lines;
    for (const auto& line : desk.handle(command).lines) lines += line;
    // Each command gets a seed of the hello and its own answer alone, command-0 to command-5,
    // while `session` gathers the hello once and then all the answers in order.
    seeds.add("engine_lines", "command-" + std::to_string(index++), hello + lines);
    session += lines;
  }
  seeds.add("engine_lines", "session", session);
  // The form 0xff selects the engine's real line limit. Other forms give at most 63 bytes, and the
  // hello alone is longer than that, so the reading would end at the first line.
  seeds.add("line_reader", "session", '\xff', session);
  // The limit is 16. By the harness's model this reads as "one", "two", an empty line, and a final
  // unterminated line of 11 bytes whose inner carriage returns stay, as only one right before a
  // line feed is dropped.
  seeds.add("line_reader", "crlf-and-final", '\x10', "one\r\ntwo\n\nthree\r\rfour");
  // The limit is 4: "abcd" just fits, "abcde" is one byte over and ends the reading, so "abc" is
  // not reached.
  seeds.add("line_reader", "too-long", '\x04', "abcd\nabcde\nabc");
}

void content_seeds(SeedWriter& seeds) {
  // The library_load harness builds its signer from the same number, 11. The two must stay equal
  // for envelopes signed here to match the key that harness configures.
  const tumblora::testing::TestSigner signer(11);
  const Json toys = Json::array({tumblora::testing::sample_manifest("comet", 0),
                                 tumblora::testing::sample_manifest("beach-ball", 1)});
  const Json catalog = tumblora::testing::catalog_of(toys, 3);
  seeds.add("signed_catalog", "envelope", '\0', dump_compact(signer.envelope(catalog)));
  seeds.add("signed_catalog", "payload", '\1', dump_compact(catalog));

  // Two leading bytes steer the content_files harness: an even first byte means a model, and the
  // second plus one is the piece size, here 64 + 1 = 65. The explicit length of 2 is needed
  // because a C string would end at the zero byte.
  seeds.add("content_files", "model", std::string("\0\x40", 2) + tumblora::testing::sample_glb());
  seeds.add("content_files", "external-model",
            std::string("\0\x07", 2) +
                tumblora::testing::glb_bytes(R"({"asset":{},"images":[{"uri":"a.png"}]})", 8));
  // One buffer carries the key "uri" twice, with a file address first and a data address second,
  // so a reader that keeps just one of them would miss the other.
  seeds.add("content_files", "duplicate-uri-model",
            std::string("\0\x05", 2) +
                tumblora::testing::glb_bytes(
                    R"({"asset":{},"buffers":[{"uri":"file:///etc/passwd","uri":"data:,"}]})", 8));
  // An odd first byte selects the image form; the pieces are 16 + 1 = 17 bytes.
  seeds.add("content_files", "image",
            std::string("\1\x10", 2) + tumblora::testing::png_bytes(4, 3));

  // installed.json and catalog.json with payloads in the raw form the harness signs.
  const Json raw_envelope = {{"payload", catalog}, {"signature", ""}};
  seeds.add(
      "library_load", "installed-and-catalog",
      fuzzing::join_parts({dump_compact(Json::array(
                               {tumblora::testing::install_record(raw_envelope, "comet"),
                                tumblora::testing::install_record(raw_envelope, "beach-ball")})),
                           dump_compact(raw_envelope)}));
  const Json signed_envelope = signer.envelope(catalog);
  // The first and third records carry the same signed envelope with a raw one between them, so
  // equal envelopes are met both repeated and apart. The harness only compares two parses, so the
  // unsigned one does not matter here.
  seeds.add(
      "install_records", "shared-envelope",
      dump_compact(Json::array({tumblora::testing::install_record(signed_envelope, "comet"),
                                tumblora::testing::install_record(raw_envelope, "beach-ball"),
                                tumblora::testing::install_record(signed_envelope, "dice")})));
  // These envelopes are signed already, so the harness is meant to take them as they stand, unlike
  // the raw ones above, which it signs itself.
  seeds.add("library_load", "signed-as-stored",
            fuzzing::join_parts({dump_compact(Json::array({tumblora::testing::install_record(
                                     signer.envelope(catalog), "comet")})),
                                 dump_compact(signer.envelope(catalog))}));

  seeds.add("content_config", "config",
            dump_compact(tumblora::testing::test_content_config(signer)));
}

void designs_seeds(SeedWriter& seeds) {
  // A complete toy with one option, one color and a rotation, shared by the stored designs and by
  // the edits below.
  const Json toy =
      Json::parse(R"({"id":"3","type":"spinner","scale":1.5,"options":[{"id":"arms","kind":"int",)"
                  R"("label":"Arms","value":5,"default":3}],"colors":[{"id":"body","label":"Body",)"
                  R"("value":"#112233","default":"#ffffff"}],"rotation":[0,0,0,1]})");
  // The designs are made through the real store, so the seed's first document has the form the
  // program itself lists.
  const fs::path folder = fuzzing::scratch_folder() / "designs-seed";
  fs::create_directories(folder);
  auto designs = load_designs(folder / "designs.json");
  const auto first = add_design(*designs, toy, "Blue", std::nullopt);
  add_design(*designs, toy, "Second", "data:image/png;base64,iVBORw0KGgo=");
  const std::string file = dump_compact(list_designs(*designs));
  // The update and the delete must name a design that is in the file for them to reach a record,
  // so the id comes from the first add; "d1" stands in if that add gave no record.
  const Json id = first.record ? (*first.record)["id"] : Json("d1");
  const Json edits = Json::array({
      {{"op", "add"}, {"toy", toy}, {"name", "Third"}},
      {{"op", "update"}, {"id", id}, {"toy", toy}, {"scale", 2}},
      {{"op", "delete"}, {"id", id}},
  });
  // The edits run in order on the loaded list: one design is added, the first is rescaled to 2,
  // then that same one is deleted.
  seeds.add("designs", "file-and-edits", fuzzing::join_parts({file, dump_compact(edits)}));
  // The first document is broken JSON. The add among the edits gives the store something to save,
  // and only after a save does the harness look for the bad file kept beside the new one.
  seeds.add("designs", "unreadable-file",
            fuzzing::join_parts({"[{\"id\": broken", dump_compact(edits)}));
}

void store_seeds(SeedWriter& seeds) {
  // The first byte tells two kinds of text apart: '\0' goes before a stored consent state, '\1'
  // before a server's reply. The refused reply has "success" as the text "false" rather than a
  // boolean.
  seeds.add("telemetry", "granted", '\0',
            R"({"consent":"granted","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})");
  seeds.add("telemetry", "unasked", '\0', R"({"consent":"unasked","firstRun":1700000000000})");
  seeds.add("telemetry", "reply-sent", '\1', R"({"success":true})");
  seeds.add("telemetry", "reply-refused", '\1', R"({"success":"false","message":"Too many"})");
}

// Undoes only the gzip layer. libarchive's raw format presents the decompressed stream as a single
// entry, so the tar inside comes out whole instead of being split into its files. If no entry can
// be read the result is empty.
std::string gunzipped(const std::string& package) {
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_raw(reader);
  archive_read_open_memory(reader, package.data(), package.size());
  archive_entry* entry = nullptr;
  std::string out;
  if (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    char buffer[8192];
    // Signed, because archive_read_data reports errors as negative numbers; the loop then ends
    // like at the end of the data, keeping what was read so far.
    la_ssize_t got;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) out.append(buffer, got);
  }
  archive_read_free(reader);
  return out;
}

void update_seeds(SeedWriter& seeds) {
  using update_testing::PackageEntry;
  const update_testing::SigningKey key(21, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string signature = key.sign("package bytes");
  seeds.add("update_manifest", "release",
            dump_compact(Json{{"version", "0.4.0"},
                              {"url", "https://updates.example.test/tumblora.tar.gz"},
                              {"signature", signature},
                              {"notes", "Fixes"},
                              {"pubDate", "2026-12-01T00:00:00Z"}}));
  // Forms '\0' and '\1' take the key and the signature already decoded from base64; form '\2'
  // below takes the base64 text itself.
  seeds.add("minisign", "public-key", '\0', *base64_decode_strict(key.public_key_setting()));
  seeds.add("minisign", "signature", '\1', *base64_decode_strict(key.sign("package bytes")));
  seeds.add("minisign", "signature-not-prehashed", '\1',
            *base64_decode_strict(key.sign("package bytes", false)));
  seeds.add("minisign", "signature-encoded", '\2', key.sign("package bytes"));
  seeds.add("minisign", "release-signature", '\1',
            *base64_decode_strict(key.sign_release("package bytes", "0.4.0", "tumblora.tar.gz")));
  // Releases the harness signs: trusted comment, version, address.
  const std::string address = "https://updates.example.test/tumblora.tar.gz";
  const struct {
    const char* name;
    char form;
    std::string comment;
    std::string address;
  } releases[] = {
      {"release", '\3', update_testing::release_comment("0.4.0", "tumblora.tar.gz"), address},
      {"release-not-prehashed", '\4', update_testing::release_comment("0.4.0", "tumblora.tar.gz"),
       address},
      {"release-older-version", '\3', update_testing::release_comment("0.3.9", "tumblora.tar.gz"),
       address},
      {"release-other-file", '\3', update_testing::release_comment("0.4.0", "other.tar.gz"),
       address},
      {"release-version-begins-alike", '\3', "timestamp:1\tfile:tumblora.tar.gz\tversion:0.4.0.1",
       address},
      {"release-address-with-query", '\3',
       update_testing::release_comment("0.4.0", "tumblora.tar.gz"), address + "?channel=beta#x"},
  };
  for (const auto& release : releases) {
    // Joined with the part separator in the order comment, version, address, behind the form byte.
    seeds.add("minisign", release.name, release.form,
              fuzzing::join_parts({release.comment, "0.4.0", release.address}));
  }

  const std::string package = update_testing::make_package({
      {.path = "tumblora", .content = "#!/bin/sh\n", .mode = 0755},
      {.path = "resources/", .kind = PackageEntry::Kind::folder},
      {.path = "resources/content-config.json", .content = "{}"},
  });
  seeds.add("package_unpack", "package", '\0', package);
  // The lowest bit of the form chooses a bare tar over a gzip package, so the same content enters
  // with and without the compression layer.
  seeds.add("package_unpack", "tar", '\1', gunzipped(package));
  seeds.add(
      "package_unpack", "escaping-link", '\1',
      gunzipped(update_testing::make_package(
          {{.path = "escape", .kind = PackageEntry::Kind::symlink, .link_target = "../.."}})));
  // A sparse file: 1 MiB announced, 4 bytes carried after the hole.
  const std::string sparse = update_testing::make_package(
      {{.path = "tumblora", .content = "tail", .mode = 0755, .hole = 1024 * 1024}});
  seeds.add("package_unpack", "sparse", '\0', sparse);
  seeds.add("package_unpack", "sparse-tar", '\1', gunzipped(sparse));
  // Under a limit of 64 bytes (the form's limit bits n = 2): two files of 32 bytes fit, a third
  // does not.
  constexpr char kTarUnder64Bytes = (2 << 1) | 1;
  // 32 + 32 = 64 bytes, exactly the limit.
  std::vector<PackageEntry> files = {{.path = "a", .content = std::string(32, 'a')},
                                     {.path = "b", .content = std::string(32, 'b')}};
  seeds.add("package_unpack", "at-the-limit", kTarUnder64Bytes,
            gunzipped(update_testing::make_package(files)));
  // One more byte makes 65, the smallest excess over the limit.
  files.push_back({.path = "c", .content = "c"});
  seeds.add("package_unpack", "over-the-limit", kTarUnder64Bytes,
            gunzipped(update_testing::make_package(files)));
}

void page_seeds(SeedWriter& seeds) {
  // As the page's bridge posts them.
  const char* const messages[] = {
      R"({"args":{"command":{"kind":"add","type":"spinner"}},"cmd":"engine_command"})",
      (R"({"args":{"command":{"colors":[{"id":"body","value":"#ff00aa"}],"id":"12",)"
       R"("kind":"colors"}},"cmd":"engine_command"})"),
      R"({"args":{"height":200.5,"width":320},"cmd":"menu_size"})",
      R"({"args":{"toyId":"3"},"cmd":"menu_customize"})",
      R"({"args":{"id":"d1"},"cmd":"designs_delete"})",
      R"({"args":{"id":"d1","scale":1.25,"toyId":"3"},"cmd":"designs_update"})",
      R"({"args":{"name":"a.png"},"cmd":"content_image"})",
      R"({"args":{"event":"engine:snapshot","handler":3},"cmd":"event:listen"})",
      R"({"cmd":"engine_snapshot"})",
  };
  int index = 0;
  for (const char* message : messages) {
    // Names follow the position in the list, message-0 to message-8, so a message inserted in the
    // middle renames those after it.
    seeds.add("page_calls", "message-" + std::to_string(index++), message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <output folder>\n");
    return 2;
  }
  // The builders write to separate harness folders, so they can run in any order. An exception
  // from a failed write is not caught here and ends the program before it can return 0.
  SeedWriter seeds(argv[1]);
  engine_seeds(seeds);
  content_seeds(seeds);
  designs_seeds(seeds);
  store_seeds(seeds);
  update_seeds(seeds);
  page_seeds(seeds);
  return 0;
}
