// The start-up load: leftover downloads, the cached catalogue, install records with their limits
// and migrations, the rewritten install index and the published snapshot.
#include "content/library_load.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "content/content_snapshot.hpp"
#include "content/library_fixtures.hpp"
#include "content/verified_files.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::install_record;
using testing::LibraryFolder;
using testing::sample_manifest;
using testing::TestSigner;

// Works on its own copy, so the caller's manifest keeps its values. The merge is shallow: a
// top-level key in the overlay replaces the manifest's whole value for that key.
Json with(Json manifest, const Json& overlay) {
  manifest.update(overlay);
  return manifest;
}

std::string pack(const Json& manifest) {
  return "pack:" + testing::file_name_of(manifest["files"]["preview"]);
}

// The size a snapshot is expected to give for a sample toy: model and preview together.
uint64_t sample_bytes(int seed) {
  return testing::sample_model_bytes(seed).size() + testing::sample_preview_bytes(seed).size();
}

// A toy of a schema 1 catalogue: descriptors at the top level, "category" instead of "subtitle".
Json old_toy(std::string_view id, int seed) {
  // The seed fixes the file contents, so these descriptors match the files that
  // put_sample_files(seed) writes. Apart from the id and the two descriptors, the fields are the
  // same for each toy.
  return Json{{"behavior", "ball"},
              {"category", "Classic"},
              {"description", "The first ball."},
              {"id", std::string(id)},
              {"model", testing::content_file(testing::sample_model_bytes(seed), "glb")},
              {"name", "Beach ball"},
              {"preview", testing::content_file(testing::sample_preview_bytes(seed), "png")},
              {"version", 3}};
}

// One load meets a separate reason for dropping each bad record, next to two toys that must
// survive: ball through migration and comet through the current form. The rejected toys have their
// other needs met where possible, so that a wrong acceptance would show.
TEST(LibraryLoad, RestoresVerifiedRecordsAndRewritesTheIndex) {
  const TestSigner signer;
  const TestSigner stranger(9);
  LibraryFolder library(&signer);
  const fs::path& dir = library.dir();

  Json comet = sample_manifest("comet", 1);
  comet["discovery"] = {{"aliases", {"rock"}}};
  const Json meteor = sample_manifest("meteor", 2);
  const Json nova = sample_manifest("nova", 3);
  // The library runs as version 1.0.0, the default of LibraryFolder, so this toy is listed but not
  // supported.
  const Json future = with(sample_manifest("future", 4), {{"minApp", "2.0.0"}});
  const Json envelope = signer.envelope(testing::catalog_of({comet, meteor, nova, future}, 5));
  testing::write_text(dir / "catalog.json", dump_compact(envelope));

  Json marble = old_toy("marble", 6);
  // Without a preview the mapping yields nothing. The model is still put on disk below, so a
  // missing model cannot be what drops this record.
  marble.erase("preview");
  const Json old_payload = {
      {"release", "2019-spring"}, {"schemaVersion", 1}, {"toys", {old_toy("ball", 5), marble}}};
  const Json old_envelope = signer.envelope(old_payload);

  Json records = Json::array();
  records.push_back(install_record(old_envelope, "ball"));
  records.push_back(install_record(old_envelope, "marble"));  // not valid once mapped
  records.push_back(install_record(envelope, "nova"));        // its model is missing
  records.push_back(install_record(envelope, "future"));      // needs a newer application
  records.push_back(
      install_record(stranger.envelope(testing::catalog_of(Json::array({comet}))), "comet"));
  records.push_back(Json{{"id", "comet"}});
  records.push_back("not a record");
  // The seven records so far are followed by copies numbered 7 to 127, which fills the 128 places
  // that are examined. The copies differ in their number alone, so the index written back shows
  // which of them won.
  while (records.size() < 128) {
    records.push_back(with(install_record(envelope, "comet"), {{"copy", records.size()}}));
  }
  // meteor is in the catalogue and has both of its files, so the limit on examined records is what
  // keeps it from being installed.
  records.push_back(install_record(envelope, "meteor"));  // the 129th and 130th are not examined
  records.push_back(install_record(envelope, "meteor"));
  testing::write_text(dir / "installed.json", records.dump(2));

  // Seed 3 is left out because nova gets its preview alone in the next step; its model has to be
  // missing.
  for (int seed : {1, 2, 4, 5}) library.put_sample_files(seed);
  library.put_file(nova["files"]["preview"], testing::sample_preview_bytes(3));
  library.put_file(marble["model"], testing::sample_model_bytes(6));
  testing::write_text(dir / "0123.comet.part", "half a file");
  // The cleanup of .part files looks at the top of the content folder and does not go into
  // subfolders.
  testing::write_text(dir / "kept" / "old.part", "not at the top");

  load_content(library.content());

  EXPECT_FALSE(fs::exists(dir / "0123.comet.part"));
  EXPECT_TRUE(fs::exists(dir / "kept" / "old.part"));

  // What the migration makes of old_toy: the category becomes the subtitle, the two descriptors
  // move under files, and family, presets and settings are filled in.
  const Json ball = {{"behavior", "ball"},
                     {"description", "The first ball."},
                     {"family", "balls"},
                     {"files",
                      {{"model", old_toy("ball", 5)["model"]},
                       {"preview", old_toy("ball", 5)["preview"]},
                       {"presets", Json::object()}}},
                     {"id", "ball"},
                     {"name", "Beach ball"},
                     {"settings", Json::object()},
                     {"subtitle", "Classic"},
                     {"version", 3}};
  // Of the comet copies the last one examined wins, records[127]. Records are written back as they
  // were read, with the extra copy field still in place, and ball's record keeps its old schema 1
  // envelope although its manifest was migrated.
  const Json expected_records = Json::array({records[0], records[127]});
  EXPECT_EQ(testing::read_text(dir / "installed.json"), dump_compact(expected_records));

  const auto model_path = [&](const Json& manifest) {
    return (dir / testing::file_name_of(manifest["files"]["model"])).string();
  };
  // Lists the installed toys alone, so meteor, nova and future are absent. ball has settings
  // because the migration added an empty object; comet's manifest has none, and the key is then
  // left out.
  const Json expected_index = {{"schemaVersion", 1},
                               {"toys",
                                {{{"behavior", "ball"},
                                  {"id", "ball"},
                                  {"model_path", model_path(ball)},
                                  {"name", "Beach ball"},
                                  {"settings", Json::object()}},
                                 {{"behavior", "spinner"},
                                  {"id", "comet"},
                                  {"model_path", model_path(comet)},
                                  {"name", "Test toy"}}}}};
  EXPECT_EQ(testing::read_text(dir / "godot-index.json"), dump_compact(expected_index));
  // The index must hold absolute paths, so that its reader does not depend on a working directory.
  EXPECT_TRUE(model_path(comet).starts_with("/"));

  // A snapshot entry is the whole manifest with these keys laid over it, so comet's discovery
  // field is expected there too. Progress is 0.0 and not 0 because the comparison is made on text,
  // where the two are written differently.
  const auto entry = [](const Json& manifest, uint64_t bytes, bool installed, bool supported,
                        std::string_view phase) {
    return with(manifest, {{"bytes", bytes},
                           {"image", pack(manifest)},
                           {"installed", installed},
                           {"phase", phase},
                           {"presetImages", Json::object()},
                           {"progress", 0.0},
                           {"supported", supported}});
  };
  // The catalogue's toys come first in its own order, then ball, which is installed but not in the
  // catalogue. nova's bytes still count both files although its model is missing, as the size
  // comes from the manifest and not from the disk.
  const Json expected_snapshot = {{"error", nullptr},
                                  {"status", "offline"},
                                  {"toys",
                                   {entry(comet, sample_bytes(1), true, true, "installed"),
                                    entry(meteor, sample_bytes(2), false, true, "available"),
                                    entry(nova, sample_bytes(3), false, true, "available"),
                                    entry(future, sample_bytes(4), false, false, "update"),
                                    entry(ball, sample_bytes(5), true, true, "installed")}}};
  // The load publishes once, after its work is done; a snapshot for each restored record would
  // fail here.
  ASSERT_EQ(library.snapshots().count(), 1u);
  EXPECT_EQ(dump_compact(library.snapshots().last()), dump_compact(expected_snapshot));
  EXPECT_EQ(dump_compact(content_snapshot(library.content())), dump_compact(expected_snapshot));
  {
    std::lock_guard guard(library.content().lock);
    EXPECT_TRUE(json_strict_equal(*library.content().state.envelope, envelope));
  }
  // The temporary files behind both saves must not be left over.
  EXPECT_FALSE(fs::exists(dir / "installed.tmp"));
  EXPECT_FALSE(fs::exists(dir / "godot-index.tmp"));
}

// With no key nothing can be verified, yet the records may be good. The load must therefore leave
// them byte for byte for a later configured start, while the index lists no toy.
TEST(LibraryLoad, UnconfiguredKeepsTheRecordsAndWritesAnEmptyIndex) {
  const TestSigner signer;
  LibraryFolder library(nullptr);
  const fs::path& dir = library.dir();
  const Json envelope =
      signer.envelope(testing::catalog_of(Json::array({sample_manifest("comet", 1)})));
  testing::write_text(dir / "catalog.json", dump_compact(envelope));
  // The odd layout makes a rewrite visible: saving the same record in compact form would change
  // the bytes.
  const std::string stored =
      "[\n  " + install_record(envelope, "comet").dump() + "\n]\n";  // formatted, as written
  testing::write_text(dir / "installed.json", stored);
  library.put_sample_files(1);
  testing::write_text(dir / "0123.comet.part", "half a file");

  load_content(library.content());

  EXPECT_EQ(testing::read_text(dir / "installed.json"), stored);
  EXPECT_EQ(testing::read_text(dir / "godot-index.json"), R"({"schemaVersion":1,"toys":[]})");
  // Leftover downloads are cleared even without a configuration.
  EXPECT_FALSE(fs::exists(dir / "0123.comet.part"));
  ASSERT_EQ(library.snapshots().count(), 1u);
  EXPECT_EQ(dump_compact(library.snapshots().last()),
            R"({"error":null,"status":"unconfigured","toys":[]})");
}

TEST(LibraryLoad, BrokenFilesCountAsAbsent) {
  const TestSigner signer;
  const TestSigner stranger(9);
  struct Case {
    const char* name;
    std::optional<std::string> catalog;
    std::optional<std::string> installed;
  };
  // A well-formed, empty catalogue whose one defect is the key that signed it.
  const std::string foreign = dump_compact(stranger.envelope(testing::catalog_of(Json::array())));
  const Case cases[] = {
      {"no files at all", std::nullopt, std::nullopt},
      {"catalogue by another key", foreign, "{}"},
      {"catalogue not JSON", "{\"payload\":", "not json"},
      {"records not an array", std::nullopt, R"({"id":"comet"})"},
  };
  for (const auto& c : cases) {
    LibraryFolder library(&signer);
    // Removes the folder itself, so in the case with no files the load has to create it.
    fs::remove_all(library.dir());
    if (c.catalog) testing::write_text(library.dir() / "catalog.json", *c.catalog);
    if (c.installed) testing::write_text(library.dir() / "installed.json", *c.installed);
    load_content(library.content());
    EXPECT_TRUE(fs::is_directory(library.dir())) << c.name;
    EXPECT_EQ(dump_compact(library.snapshots().last()),
              R"({"error":null,"status":"unconfigured","toys":[]})")
        << c.name;
    // Here the library has a key, so unreadable or absent records are replaced by an empty list,
    // unlike in the unconfigured test, where the file stays as it was.
    EXPECT_EQ(testing::read_text(library.dir() / "installed.json"), "[]") << c.name;
    EXPECT_EQ(testing::read_text(library.dir() / "godot-index.json"),
              R"({"schemaVersion":1,"toys":[]})")
        << c.name;
    if (c.catalog) {
      // A refused catalogue is ignored but neither deleted nor rewritten.
      EXPECT_EQ(testing::read_text(library.dir() / "catalog.json"), *c.catalog) << c.name;
    }
  }
}

// Two toys of one catalogue, both installed: their files in place and their records stored.
struct TwoInstalledToys {
  // Writes no catalog.json; a test that wants the catalogue cached has to write the envelope
  // itself.
  explicit TwoInstalledToys(const TestSigner& signer, LibraryFolder& library)
      : envelope(signer.envelope(testing::catalog_of({comet, nova}))),
        records{install_record(envelope, "comet"), install_record(envelope, "nova")} {
    testing::write_text(library.dir() / "installed.json", dump_compact(records));
    library.put_sample_files(1);
    library.put_sample_files(2);
  }
  // Members are initialised in the order they are declared, whatever the constructor's list says.
  // comet and nova must stay above envelope, which is signed over them, and envelope above
  // records, which hold it.
  const Json comet = sample_manifest("comet", 1);
  const Json nova = sample_manifest("nova", 2);
  const Json envelope;
  const Json records;
};

TEST(LibraryLoad, AModelThatNoLongerVerifiesDropsItsRecordAndModelButKeepsTheImages) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  const TwoInstalledToys toys(signer, library);
  const Json& comet = toys.comet;
  const Json& records = toys.records;
  std::string tampered = testing::sample_model_bytes(1);
  // Flips one bit and keeps the length, so a check of the file's size alone would not notice the
  // change.
  tampered.back() ^= 1;
  library.put_file(comet["files"]["model"], tampered);

  load_content(library.content());

  // nova shares the envelope with comet, so its record staying shows that a toy is dropped for its
  // own files and not together with its catalogue.
  EXPECT_EQ(testing::read_text(library.dir() / "installed.json"),
            dump_compact(Json::array({records[1]})));
  EXPECT_FALSE(fs::exists(library.file_of(comet["files"]["model"])));
  EXPECT_TRUE(fs::exists(library.file_of(comet["files"]["preview"])));
  const Json listed = library.snapshots().last()["toys"];
  ASSERT_EQ(listed.size(), 1u);  // no catalog.json is cached: only the installed toy is listed
  EXPECT_EQ(listed[0]["id"], "nova");
}

// Models left without a record (a changed signing key, a toy gone from the catalogue, a failed
// save) would count towards the cache limit for ever: the load deletes them. The models of
// restored records and of a running download stay, and so do images and anything else.
TEST(LibraryLoad, DeletesModelsNoRecordNames) {
  const TestSigner signer;
  const TestSigner stranger(9);
  LibraryFolder library(&signer);
  const TwoInstalledToys toys(signer, library);
  // Three toys whose models no valid record names, each in its own way: meteor's record is signed
  // by another key, orbit's envelope does not list it, and pulsar has no record but is being
  // downloaded.
  const Json signed_by_stranger = sample_manifest("meteor", 3);
  const Json unlisted = sample_manifest("orbit", 4);
  const Json downloading = sample_manifest("pulsar", 5);
  Json records = toys.records;
  records.push_back(install_record(
      stranger.envelope(testing::catalog_of(Json::array({signed_by_stranger}))), "meteor"));
  records.push_back(install_record(toys.envelope, "orbit"));  // not in its catalogue
  testing::write_text(library.dir() / "installed.json", dump_compact(records));
  for (int seed : {3, 4, 5}) library.put_sample_files(seed);
  testing::write_text(library.dir() / "stray.glb", "no record names it");
  // A folder whose name ends like a model's must be passed over, as the cleanup is for files.
  fs::create_directories(library.dir() / "folder.glb");
  testing::write_text(library.dir() / "notes.txt", "not a model");
  {
    std::lock_guard guard(library.content().lock);
    // No download really runs: the entry is planted in the state, and the model_file it names is
    // what protects pulsar's model from the cleanup. The lock is released before the load starts.
    DownloadEntry running;
    running.model_file = testing::file_name_of(downloading["files"]["model"]);
    library.content().state.downloads["pulsar"] = running;
  }

  load_content(library.content());

  EXPECT_TRUE(fs::exists(library.file_of(toys.comet["files"]["model"])));
  EXPECT_TRUE(fs::exists(library.file_of(toys.nova["files"]["model"])));
  EXPECT_TRUE(fs::exists(library.file_of(downloading["files"]["model"])));
  EXPECT_FALSE(fs::exists(library.file_of(signed_by_stranger["files"]["model"])));
  EXPECT_FALSE(fs::exists(library.file_of(unlisted["files"]["model"])));
  EXPECT_FALSE(fs::exists(library.dir() / "stray.glb"));
  EXPECT_TRUE(fs::is_directory(library.dir() / "folder.glb"));
  EXPECT_TRUE(fs::exists(library.dir() / "notes.txt"));
  // Previews stay for all three toys, including the two whose models have just been deleted.
  for (const Json& manifest : {signed_by_stranger, unlisted, downloading}) {
    EXPECT_TRUE(fs::exists(library.file_of(manifest["files"]["preview"])));
  }
}

// Without a configuration no record can be verified, so no model counts as unrecorded.
TEST(LibraryLoad, UnconfiguredDeletesNoModel) {
  // The same stray model that a configured load deletes has to survive here, next to the sample
  // toy's model, which has no record either.
  LibraryFolder library(nullptr);
  library.put_sample_files(1);
  testing::write_text(library.dir() / "stray.glb", "no record names it");

  load_content(library.content());

  EXPECT_TRUE(fs::exists(library.file_of(sample_manifest("comet", 1)["files"]["model"])));
  EXPECT_TRUE(fs::exists(library.dir() / "stray.glb"));
}

TEST(LibraryLoad, RecordsThatWouldBeWrittenBackUnchangedLeaveTheFileAlone) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  const TwoInstalledToys toys(signer, library);
  testing::write_text(library.dir() / "catalog.json", dump_compact(toys.envelope));
  const fs::path installed = library.dir() / "installed.json";
  // The fixture stored the records in compact form, the form the load writes, so a save would give
  // these same bytes and comparing the text alone could not reveal it.
  const std::string stored = testing::read_text(installed);
  const auto inode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  const auto stored_inode = inode(installed);

  load_content(library.content());

  // A save writes a new file and renames it over the old one: the same inode means no write.
  EXPECT_EQ(inode(installed), stored_inode);
  EXPECT_EQ(testing::read_text(installed), stored);
  std::lock_guard guard(library.content().lock);
  // Shows that the load did restore both toys; one that gave up early would leave the file alone
  // as well.
  EXPECT_EQ(library.content().state.installed.size(), 2u);
}

// The cached catalogue is checked on one thread while the records' other envelopes are verified
// on another, and records carrying the cached catalogue's envelope take its verdict from there:
// whichever thread gets where first, every load of the same files gives the same library.
TEST(LibraryLoad, RecordsFromSeveralEnvelopesGiveTheSameLibraryAtEveryLoad) {
  const TestSigner signer;
  const TestSigner stranger(9);
  LibraryFolder library(&signer);
  const fs::path& dir = library.dir();

  const Json comet = sample_manifest("comet", 1);
  const Json meteor = sample_manifest("meteor", 2);
  const Json nova = sample_manifest("nova", 3);
  // This catalogue raises meteor to version 2, while the older one lists the plain sample. The
  // version found after a load therefore tells which of meteor's two records was used.
  const Json current =
      signer.envelope(testing::catalog_of({comet, with(meteor, {{"version", 2}}), nova}, 5));
  const Json older = signer.envelope(testing::catalog_of({comet, meteor, nova}, 4));
  const Json schema1 = signer.envelope(
      {{"release", "2019-spring"}, {"schemaVersion", 1}, {"toys", {old_toy("ball", 5)}}});
  const Json foreign = stranger.envelope(testing::catalog_of({comet, meteor, nova}, 6));
  // Neither string is base64, so this envelope fails before there is a signature to compare.
  const Json malformed = {{"payload", "%%%"}, {"signature", "%%%"}};
  // Four toys must come out of the eight records. The later meteor record replaces the older one,
  // nova is restored from the older envelope after two bad records, and the foreign comet at the
  // end must not displace the good one at the start.
  const Json records = {
      install_record(current, "comet"),  install_record(older, "meteor"),
      install_record(foreign, "nova"),   install_record(schema1, "ball"),
      install_record(malformed, "nova"), install_record(older, "nova"),
      install_record(current, "meteor"), install_record(foreign, "comet"),
  };
  for (int seed : {1, 2, 3, 5}) library.put_sample_files(seed);

  struct Case {
    const char* name;
    std::optional<Json> catalog;  // catalog.json, none when absent
    std::string status;
  };
  // The schema 1 envelope is refused as a cached catalogue, hence the status, yet ball's record
  // with that same envelope must still be restored. A verdict shared between the two uses has to
  // keep these questions apart.
  const Case cases[] = {
      {"the records' newest envelope", current, "offline"},
      {"an envelope only older records carry", older, "offline"},
      {"a schema 1 envelope", schema1, "unconfigured"},
      {"by another key", foreign, "unconfigured"},
      {"absent", std::nullopt, "unconfigured"},
  };
  const std::string records_text = dump_compact(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts afresh for each case, because the cached catalogue changes the snapshot; outcomes are
    // compared between the rounds of one case.
    std::optional<std::string> first;
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE(round);
      if (c.catalog) {
        testing::write_text(dir / "catalog.json", dump_compact(*c.catalog));
      } else {
        fs::remove(dir / "catalog.json");
      }
      // The previous load has rewritten this file without the rejected records, so the full list
      // is put back before each round.
      testing::write_text(dir / "installed.json", records_text);
      // Every other load checks every file in full, which keeps the catalogue's thread longer.
      if (round % 2 == 0) fs::remove(dir / std::string(kVerifiedFilesName));
      testing::SnapshotLog snapshots;
      // A new content for each round starts with empty state, so what rounds have in common comes
      // from the files alone.
      const ContentPtr content =
          create_content(dir, testing::test_content_config(signer), "1.0.0", snapshots.callback());
      load_content(*content);

      ASSERT_EQ(snapshots.count(), 1u);
      std::string images;
      {
        std::lock_guard guard(content->lock);
        for (const std::string& name : content->state.images) images += name + ",";
        ASSERT_EQ(content->state.installed.size(), 4u);
        // Version 2 comes from the last meteor record in the list, whichever envelope was verified
        // first.
        EXPECT_EQ(content->state.installed.at("meteor").manifest["version"], 2);
        EXPECT_EQ(content->state.status, c.status);
      }
      // Joins the snapshot, the image names and both written files into one text, so a difference
      // in their values or in their order fails the comparison.
      const std::string outcome = dump_compact(snapshots.last()) + "\n" + images + "\n" +
                                  testing::read_text(dir / "installed.json") + "\n" +
                                  testing::read_text(dir / "godot-index.json");
      if (!first) first = outcome;
      ASSERT_EQ(outcome, *first);
    }
  }
}

TEST(MigrateV1Toy, MapsOldToysOntoCurrentManifests) {
  const Json ball = old_toy("ball", 5);
  // Settings that are present pass through unchanged; ball alone has none and gets an empty
  // object, as the first load test expects.
  const auto mapped = migrate_v1_toy(with(ball, {{"settings", {{"bounce", 0.5}}}}));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(
      dump_compact(*mapped),
      dump_compact(Json{
          {"behavior", "ball"},
          {"description", "The first ball."},
          {"family", "balls"},
          {"files",
           {{"model", ball["model"]}, {"preview", ball["preview"]}, {"presets", Json::object()}}},
          {"id", "ball"},
          {"name", "Beach ball"},
          {"settings", {{"bounce", 0.5}}},
          {"subtitle", "Classic"},
          {"version", 3}}));

  Json without_preview = ball;
  without_preview.erase("preview");
  Json without_category = ball;
  without_category.erase("category");
  // The first five each differ from the accepted ball in one field, so that field is what causes
  // the refusal. Null settings are refused although absent ones are allowed, and the last two are
  // not objects at all.
  const Json refused[] = {
      without_preview,
      without_category,
      with(ball, {{"settings", nullptr}}),
      with(ball, {{"version", 0}}),
      with(ball, {{"id", "Ball"}}),
      Json("ball"),
      Json(nullptr),
  };
  for (const Json& toy : refused) EXPECT_FALSE(migrate_v1_toy(toy)) << toy.dump();
}

}  // namespace
}  // namespace tumblora
