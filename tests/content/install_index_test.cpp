// The install index files: toy definitions, the present-and-valid test, and saves that never let
// an older state overwrite a newer one.
#include "content/install_index.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "content/install_records_text.hpp"
#include "content/library_fixtures.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFolder;
using testing::sample_manifest;
using testing::TestSigner;

// Optional parts such as appearance, defaults and settings are copied when the manifest has them
// and left out when it does not. The behavior, id and name are always in these results, as null
// when the manifest lacks them. Comparing the dumped text also notices a number that changed its
// type, which comparing JSON values would not.
TEST(ToyDefinition, CopiesWhatTheEngineNeeds) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  Json manifest = sample_manifest("comet", 1);
  manifest["appearance"] = {{"slots", Json::array()}};
  manifest["defaults"] = {{"speed", 2}};
  manifest["settings"] = Json::object();
  // The manifest names the file with a folder prefix; the definition must give its place inside
  // the library folder.
  const std::string model = testing::file_name_of(manifest["files"]["model"]);
  EXPECT_EQ(dump_compact(toy_definition(library.content(), manifest)),
            dump_compact(Json{{"appearance", {{"slots", Json::array()}}},
                              {"behavior", "spinner"},
                              {"defaults", {{"speed", 2}}},
                              {"id", "comet"},
                              {"model_path", (library.dir() / model).string()},
                              {"name", "Test toy"},
                              {"settings", Json::object()}}));

  // A manifest with nothing but a model path must still give a definition. The doubled prefix
  // "files/files/" does not show in the result, which is x.glb directly in the library folder.
  const Json bare = {{"files", {{"model", {{"path", "files/files/x.glb"}}}}}};
  EXPECT_EQ(dump_compact(toy_definition(library.content(), bare)),
            dump_compact(Json{{"behavior", nullptr},
                              {"id", nullptr},
                              {"model_path", (library.dir() / "x.glb").string()},
                              {"name", nullptr}}));
}

TEST(ContentFileOk, NeedsTheNamedFileToPassVerification) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  const Json model = sample_manifest("comet", 1)["files"]["model"];
  EXPECT_FALSE(content_file_ok(library.content(), model));
  library.put_file(model, testing::sample_model_bytes(1));
  EXPECT_TRUE(content_file_ok(library.content(), model));
  // Puts other model bytes under the same name, so the file exists but no longer fits its
  // descriptor. Existence alone must not count as installed.
  library.put_file(model, testing::sample_model_bytes(2));
  EXPECT_FALSE(content_file_ok(library.content(), model));

  // A name that would leave the folder is never looked at, even when a valid file is there.
  const std::string bytes = testing::sample_model_bytes(1);
  // The bytes match the descriptor's size and digest, so the two refusals below come from the name
  // and not from the content.
  testing::write_text(library.dir().parent_path() / "escaped.glb", bytes);
  Json escaping = model;
  escaping["path"] = "files/../escaped.glb";
  EXPECT_FALSE(content_file_ok(library.content(), escaping));
  // Joining a folder with an absolute path yields the absolute path alone, so this name would
  // reach the file if it were simply appended.
  escaping["path"] = (library.dir().parent_path() / "escaped.glb").string();
  EXPECT_FALSE(content_file_ok(library.content(), escaping));
}

// An empty optional from save means no error; otherwise it holds the system's text. The check is
// an EXPECT, so writer threads that call this go on after a failure.
void expect_saved(IndexSaveQueue& queue, const fs::path& folder, InstallIndexFiles files) {
  EXPECT_EQ(queue.save(folder, std::move(files)), std::nullopt);
}

// Saves arrive as generations 2, 1, 3 and 4. The late generation 1 writes nothing, yet save
// reports no error, because the disk already holds a newer state.
TEST(IndexSaveQueue, AnOlderGenerationNeverOverwritesANewerOne) {
  testing::TempFolder folder;
  IndexSaveQueue queue;
  // The record is the generation number itself, so the text of installed.json tells which save
  // wrote it last.
  const auto files = [](uint64_t generation) {
    return InstallIndexFiles{generation, Json::array({generation}), engine_index(Json::array())};
  };
  expect_saved(queue, folder.path(), files(2));
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[2]");
  expect_saved(queue, folder.path(), files(1));
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[2]");
  expect_saved(queue, folder.path(), files(3));
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[3]");
  // Without records the save leaves installed.json at generation 3 and still brings the engine
  // index to generation 4.
  expect_saved(queue, folder.path(),
               InstallIndexFiles{4, std::nullopt, engine_index(Json::array({4}))});
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[3]");
  EXPECT_EQ(testing::read_text(folder.path() / "godot-index.json"),
            R"({"schemaVersion":1,"toys":[4]})");
}

TEST(IndexSaveQueue, SavesArrivingOutOfOrderOnlyEverMoveTheDiskForward) {
  testing::TempFolder folder;
  IndexSaveQueue queue;
  // 240 saves over 6 threads are 40 for each thread.
  constexpr uint64_t kSaves = 240;
  constexpr int kThreads = 6;
  std::vector<uint64_t> generations(kSaves);
  for (uint64_t i = 0; i < kSaves; ++i) generations[i] = i + 1;
  // The fixed seed gives the same shuffled order on each run of one build; what varies is how the
  // threads interleave.
  std::mt19937 shuffle(42);
  std::shuffle(generations.begin(), generations.end(), shuffle);

  std::atomic<bool> done{false};
  std::vector<uint64_t> seen;
  // Watches the file while the saves run. Reads that do not give an array with one element are
  // skipped, so nothing is recorded before the first save. Only this thread touches seen until it
  // is joined, which is why the vector needs no lock.
  std::thread reader([&] {
    while (!done.load()) {
      const auto value = parse_json_limited(testing::read_text(folder.path() / "installed.json"));
      if (value && value->is_array() && value->size() == 1) seen.push_back((*value)[0]);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // Thread t takes each sixth entry starting at its own number, for example 1, 7 and 13 for
      // thread 1, so no generation is saved twice.
      for (size_t i = t; i < generations.size(); i += kThreads) {
        const uint64_t generation = generations[i];
        expect_saved(queue, folder.path(),
                     InstallIndexFiles{generation, Json::array({generation}),
                                       engine_index(Json::array({generation}))});
        // On return the disk holds this generation or a newer one.
        const auto now = parse_json_limited(testing::read_text(folder.path() / "installed.json"));
        // In a thread's lambda a failed ASSERT leaves just that lambda. It has to stop here, as
        // the next line reads through the optional.
        ASSERT_TRUE(now);
        // A newer generation from another thread may already have replaced this one, so equality
        // would be too strict.
        EXPECT_GE((*now)[0].get<uint64_t>(), generation);
      }
    });
  }
  // The writers must be joined before done is set, or the reader would stop while saves are still
  // running. The reader is joined last, before seen is examined.
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();

  // The highest generation must win, whichever thread finishes last.
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[240]");
  EXPECT_EQ(testing::read_text(folder.path() / "godot-index.json"),
            R"({"schemaVersion":1,"toys":[240]})");
  // Equal neighbours are fine, as the reader often sees one state several times. A 7 read after a
  // 9 would mean that an older state had come back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Text built record by record must match, byte for byte, what dumping the whole array gives. The
// records are chosen to upset shortcuts: repeated envelopes, envelopes that differ in one field,
// and shapes other than an envelope with an id.
TEST(InstallRecordsText, GivesTheBytesOfTheCompactArray) {
  const Json first = {{"payload", "cGF5bG9hZA=="}, {"signature", "c2ln"}};
  // If an envelope's text were looked up by signature alone, this one would come out with the
  // payload of the first.
  const Json second = {{"payload", "b3RoZXI="}, {"signature", "c2ln"}};  // same signature
  const Json numbered = {{"payload", 1}, {"signature", "bnVt"}};
  // The two dump as 1 and 1.0, so reusing text on the strength of == would give the wrong bytes.
  const Json floated = {{"payload", 1.0}, {"signature", "bnVt"}};  // equal to `numbered` by ==
  // Texts the serializer escapes or replaces, and objects of other keys.
  const Json escaped = {{"payload", "a\"b\\c\x01\x7f\u00e9\xff"}, {"signature", "c2ln"}};
  // Here a key needs escaping, not just a value, and it stands in front of the usual two.
  const Json escaped_key = {{"a\tb", "x"}, {"payload", "cGF5"}, {"signature", "c2ln"}};
  // The additional key sorts behind the usual two, so an envelope cannot be taken as finished
  // after its signature.
  const Json keyed = {{"payload", "cGF5"}, {"signature", "c2ln"}, {"z", "~ !"}};
  struct Case {
    const char* name;
    Json records;
  };
  // The empty list must still give "[]". In the shared cases one envelope comes back both directly
  // after itself and after a different one. The last case mixes in a number as id, an additional
  // key, a missing envelope, a plain text and an envelope that is not an object.
  const Case cases[] = {
      {"none", Json::array()},
      {"one", Json::array({{{"envelope", first}, {"id", "a"}}})},
      {"shared envelope",
       Json::array({{{"envelope", first}, {"id", "a"}}, {{"envelope", first}, {"id", "b"}}})},
      {"two releases", Json::array({{{"envelope", first}, {"id", "a"}},
                                    {{"envelope", second}, {"id", "b"}},
                                    {{"envelope", first}, {"id", "c"}}})},
      {"texts to escape", Json::array({{{"envelope", escaped}, {"id", "a"}},
                                       {{"envelope", escaped_key}, {"id", "b"}},
                                       {{"envelope", keyed}, {"id", "b"}},
                                       {{"envelope", Json::object()}, {"id", "c"}}})},
      {"strict numbers",
       Json::array({{{"envelope", numbered}, {"id", "a"}}, {{"envelope", floated}, {"id", "b"}}})},
      {"other shapes", Json::array({{{"envelope", first}, {"id", 7}},
                                    {{"envelope", first}, {"id", "x"}, {"extra", true}},
                                    {{"id", "lonely"}},
                                    "text",
                                    {{"envelope", "not an object"}, {"id", "\u00e9\n"}}})},
  };
  for (const Case& c : cases) {
    InstallRecordsText text;
    for (const Json& record : c.records) text.add(record);
    const std::string compact = dump_compact(c.records);
    EXPECT_TRUE(text.equals(compact)) << c.name;
    EXPECT_FALSE(text.equals(compact + " ")) << c.name;
    // A text that is merely a prefix must not count as equal; for the empty list this is "["
    // alone.
    EXPECT_FALSE(text.equals(compact.substr(0, compact.size() - 1))) << c.name;
    std::string altered = compact;
    // Flipping the lowest bit of the middle byte keeps the length, so the bytes themselves have to
    // be compared. For "[]" the byte at index 1 changes from ] to a backslash.
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(text.equals(altered)) << c.name;
    EXPECT_EQ(text.take(), compact) << c.name;
  }
}

// A save that cannot write installed.json gives the system's text and writes no engine index
// naming toys without a record; the next save writes both.
TEST(IndexSaveQueue, AFailedWriteIsReportedAndStopsThePair) {
  testing::TempFolder folder;
  IndexSaveQueue queue;
  // The save writes to installed.tmp first. Through this link the bytes go to /dev/full, which can
  // be opened but fails each write for lack of space.
  fs::create_symlink("/dev/full", folder.path() / "installed.tmp");
  const auto files = [](uint64_t generation) {
    return InstallIndexFiles{generation, Json::array({generation}),
                             engine_index(Json::array({generation}))};
  };
  // This is the system's text for ENOSPC, passed on as it is.
  EXPECT_EQ(queue.save(folder.path(), files(1)), "No space left on device");
  EXPECT_FALSE(fs::exists(folder.path() / "installed.json"));
  // The engine index must wait for the records to be written, so after the failure neither file
  // exists.
  EXPECT_FALSE(fs::exists(folder.path() / "godot-index.json"));
  // Uses the same temporary name again, so the link left by the test must no longer stand in the
  // way after the failed save.
  expect_saved(queue, folder.path(), files(2));
  EXPECT_EQ(testing::read_text(folder.path() / "installed.json"), "[2]");
  EXPECT_EQ(testing::read_text(folder.path() / "godot-index.json"),
            R"({"schemaVersion":1,"toys":[2]})");
}

TEST(IndexSaveQueue, LeavesAFileWhoseBytesAlreadyMatch) {
  testing::TempFolder folder;
  IndexSaveQueue queue;
  expect_saved(queue, folder.path(),
               InstallIndexFiles{1, Json::array({1}), engine_index(Json::array())});
  const auto installed = folder.path() / "installed.json";
  const auto index = folder.path() / "godot-index.json";
  // A file renamed over another brings its own inode, as both exist at that moment. An unchanged
  // number therefore shows that the file was not replaced, which its text alone could not show.
  const auto inode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  const auto installed_inode = inode(installed), index_inode = inode(index);
  // Same bytes: neither file is replaced (a save writes a new file and renames it over the old).
  expect_saved(queue, folder.path(),
               InstallIndexFiles{2, Json::array({1}), engine_index(Json::array())});
  // Generation 2 is newer than what is on disk, so the reason for leaving both files is their
  // equal bytes and not their age.
  EXPECT_EQ(inode(installed), installed_inode);
  EXPECT_EQ(inode(index), index_inode);
  // A change of either is written; the text form stands for the records.
  expect_saved(
      queue, folder.path(),
      InstallIndexFiles{3, std::nullopt, engine_index(Json::array({3})), std::string("[3]")});
  // The records are absent here too, but this time a ready text is given, so installed.json is
  // written from it and not left alone.
  EXPECT_EQ(testing::read_text(installed), "[3]");
  EXPECT_EQ(testing::read_text(index), R"({"schemaVersion":1,"toys":[3]})");
  EXPECT_FALSE(fs::exists(folder.path() / "installed.tmp"));
}

// Six threads each add a toy to one shared Content and save it, 12 times over. A save may be
// overtaken by a newer one, but once all threads are done the disk must hold all 72 toys.
TEST(SaveInstallIndex, ConcurrentSavesLeaveTheNewestStateOnDisk) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  fs::create_directories(library.dir());
  Content& content = library.content();
  // One signed envelope serves all records; the toys differ in their manifests.
  const Json envelope = signer.envelope(testing::catalog_of(Json::array()));
  constexpr int kThreads = 6;
  constexpr int kRounds = 12;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Thread and round together make the id unique, such as toy-3-7, so no toy replaces
        // another and the final count is known.
        const std::string id = "toy-" + std::to_string(t) + "-" + std::to_string(round);
        testing::mark_installed(content, envelope, sample_manifest(id, t));
        // Saving comes after marking in each thread, so whichever toy is marked last is still
        // followed by a save that includes it.
        save_install_index(content);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto records = parse_json_limited(testing::read_text(library.dir() / "installed.json"));
  const auto index = parse_json_limited(testing::read_text(library.dir() / "godot-index.json"));
  ASSERT_TRUE(records && index);
  EXPECT_EQ(records->size(), size_t{kThreads * kRounds});
  // Has to be an ASSERT, since the loop below indexes both arrays with the size of the first.
  ASSERT_EQ((*index)["toys"].size(), records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    // Both files list the toys in the same order, as they describe one and the same state.
    EXPECT_EQ((*records)[i]["id"], (*index)["toys"][i]["id"]);
  }
  // Temporary files left behind would mean that a save stopped before its rename.
  EXPECT_FALSE(fs::exists(library.dir() / "installed.tmp"));
  EXPECT_FALSE(fs::exists(library.dir() / "godot-index.tmp"));
}

}  // namespace
}  // namespace tumblora
