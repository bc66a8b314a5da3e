// The record of files that passed the full check: a file is trusted from it only while it is the
// very file that passed, and a library load leaves every unchanged file remembered.
#include "content/verified_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "content/library_fixtures.hpp"
#include "content/library_load.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;

// Waits until the file's last change is older than the time a pass needs to be remembered.
void let_settle(const fs::path& path) {
  // Zeroed first, so if stat fails the change time reads as the epoch and the wait below ends at
  // once.
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The change time is used because the system sets it on every write or attribute change, while
  // the modification time can be put back by hand.
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_ctim.tv_sec) +
          std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
  // The 150 ms count from the change, not from now: a file changed 100 ms ago waits about 50 ms
  // more, and one older than 150 ms does not wait.
  std::this_thread::sleep_until(changed + std::chrono::milliseconds(150));
}

// A file that matches its descriptor, alone in its own folder and already settled, so a pass made
// for it can be remembered. The member order matters: the descriptor is made from the bytes, and
// the path from the folder and the descriptor.
struct CheckedFile {
  TempFolder folder;
  std::string bytes = testing::png_bytes(8, 8);
  Json descriptor = testing::content_file(bytes, "png");
  fs::path path = folder.path() / testing::file_name_of(descriptor);
  fs::path record = folder.path() / std::string(kVerifiedFilesName);

  CheckedFile() {
    testing::write_text(path, bytes);
    let_settle(path);
  }

  // A pass made and saved by one instance, then read by a fresh one as the next start does.
  bool remembered_after(const std::function<void()>& change) {
    VerifiedFiles first(record);
    EXPECT_TRUE(first.passes(descriptor, path));
    EXPECT_FALSE(first.save_if_changed());
    change();
    // The change comes after the save, and this instance knows only what it reads from the record,
    // so the answer depends on the saved pass and on the file as it is now.
    VerifiedFiles next(record);
    return next.remembered(descriptor, path);
  }
};

TEST(VerifiedFiles, AFileIsTrustedOnlyWhileItIsTheFileThatPassed) {
  struct Case {
    const char* name;
    std::function<void(CheckedFile&)> change;
    bool remembered;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](CheckedFile&) {}, true},
      {"rewritten in place, same size, modification time put back",
       [](CheckedFile& f) {
         // Taken before the write, so it holds the times to put back. Afterwards size and
         // modification time match the saved pass again; the change time does not, since both the
         // write and utimensat move it on.
         struct stat info {};
         ::stat(f.path.c_str(), &info);
         std::string changed = f.bytes;
         changed[30] ^= 1;
         testing::write_text(f.path, changed);
         const timespec times[2] = {info.st_atim, info.st_mtim};
         ::utimensat(AT_FDCWD, f.path.c_str(), times, 0);
       },
       false},
      {"replaced by a copy of itself",
       [](CheckedFile& f) {
         // The copy exists beside the original before the rename, so it has another inode although
         // its bytes, and so its digest, are the same.
         const fs::path copy = f.folder.path() / "copy";
         testing::write_text(copy, f.bytes);
         fs::rename(copy, f.path);
       },
       false},
      {"touched", [](CheckedFile& f) { ::utimensat(AT_FDCWD, f.path.c_str(), nullptr, 0); }, false},
      {"removed", [](CheckedFile& f) { fs::remove(f.path); }, false},
      {"record unreadable", [](CheckedFile& f) { testing::write_text(f.record, "{\"checks\":"); },
       false},
      {"record of other checks",
       [](CheckedFile& f) {
         std::string record = testing::read_text(f.record);
         const size_t checks = record.find("checks 1\n");
         // A failed ASSERT leaves only this lambda; the rest of the case still runs.
         ASSERT_NE(checks, std::string::npos);
         // Both texts are 8 characters long, so only the number changes. The file's own line stays
         // intact, yet its pass must no longer count.
         record.replace(checks, 8, "checks 0");
         testing::write_text(f.record, record);
       },
       false},
      {"record's line for the file cut short",
       [](CheckedFile& f) {
         std::string record = testing::read_text(f.record);
         ASSERT_TRUE(record.ends_with(".png\n"));
         // The record ends with the file's name, so cutting at the last space drops that name and
         // the newline. The newline is put back below, which leaves a complete line that is one
         // field short.
         record.erase(record.rfind(' '));
         testing::write_text(f.record, record + "\n");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no change to the file or its record reaches the next one.
    CheckedFile file;
    EXPECT_EQ(file.remembered_after([&] { c.change(file); }), c.remembered);
  }
}

TEST(VerifiedFiles, APassHoldsOnlyForTheDescriptorItWasMadeFor) {
  CheckedFile file;
  EXPECT_TRUE(file.remembered_after([] {}));
  VerifiedFiles next(file.record);
  // One key is altered at a time while the file and the record stay as they were, so each refusal
  // comes from that key alone. The altered path only adds a second ending to the name, as in
  // "x.png.glb".
  for (const auto& [key, value] :
       {std::pair<const char*, Json>{"bytes", 1},
        {"sha256", std::string(64, '0')},
        {"path", "files/" + testing::file_name_of(file.descriptor) + ".glb"}}) {
    SCOPED_TRACE(key);
    Json other = file.descriptor;
    other[key] = value;
    EXPECT_FALSE(next.remembered(other, file.path));
  }
  // Asking with the wrong descriptors has not dropped the entry: the right one is still answered
  // from it.
  EXPECT_TRUE(next.remembered(file.descriptor, file.path));
}

TEST(VerifiedFiles, ARecordInTheEarlierLayoutIsNotTrustedAndGoesOnceTheRecordIsWritten) {
  CheckedFile file;
  struct stat info {};
  ASSERT_EQ(::stat(file.path.c_str(), &info), 0);
  // Whole nanoseconds in 64 bits: 2 s and 5 ns become 2'000'000'005.
  const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  // Filled from the file's real stat values, so the entry describes it correctly and the refusal
  // below cannot come from a stale detail.
  const Json pass = {{"bytes", file.bytes.size()},
                     {"device", info.st_dev},
                     {"inode", info.st_ino},
                     {"model", false},
                     {"sha256", file.descriptor["sha256"]},
                     {"size", info.st_size},
                     {"times", {ns(info.st_mtim), ns(info.st_ctim)}}};
  const fs::path earlier = file.folder.path() / "verified-files.json";
  testing::write_text(
      earlier, dump_compact(Json{{"checks", 1},
                                 {"files", {{testing::file_name_of(file.descriptor), pass}}}}));
  VerifiedFiles files(file.record);
  EXPECT_FALSE(files.remembered(file.descriptor, file.path));
  // The full check has to run here, as nothing is remembered yet. It gives the save something new
  // to write, and with that write the earlier file goes.
  EXPECT_TRUE(files.passes(file.descriptor, file.path));
  EXPECT_FALSE(files.save_if_changed());
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(VerifiedFiles(file.record).remembered(file.descriptor, file.path));
}

TEST(VerifiedFiles, AFileThatFailsOrChangedJustNowIsNeverRemembered) {
  TempFolder folder;
  const std::string bytes = testing::png_bytes(8, 8);
  const Json descriptor = testing::content_file(bytes, "png");
  const fs::path path = folder.path() / testing::file_name_of(descriptor);
  const fs::path record = folder.path() / std::string(kVerifiedFilesName);
  std::string tampered = bytes;
  tampered[30] ^= 1;
  testing::write_text(path, tampered);
  // Settled on purpose: the pass is then missing because the check failed, not because the file is
  // too new.
  let_settle(path);
  {
    VerifiedFiles files(record);
    EXPECT_FALSE(files.passes(descriptor, path));
    EXPECT_FALSE(files.save_if_changed());
  }
  EXPECT_FALSE(VerifiedFiles(record).remembered(descriptor, path));

  // Right after a write the file still passes, but the pass is not kept.
  testing::write_text(path, bytes);
  {
    // There is no let_settle before this on purpose. Another write this soon could leave the same
    // size and times, so the pass would not show which content was checked.
    VerifiedFiles files(record);
    EXPECT_TRUE(files.passes(descriptor, path));
    EXPECT_FALSE(files.save_if_changed());
  }
  EXPECT_FALSE(VerifiedFiles(record).remembered(descriptor, path));
}

TEST(VerifiedFiles, ALoadRemembersTheFilesItCheckedAndTheNextLoadStillRefusesAChangedOne) {
  const testing::TestSigner signer;
  testing::LibraryFolder library(&signer);
  const Json comet = testing::sample_manifest("comet", 1);
  const Json nova = testing::sample_manifest("nova", 2);
  const Json envelope = signer.envelope(testing::catalog_of({comet, nova}, 5));
  testing::write_text(library.dir() / "catalog.json", dump_compact(envelope));
  library.put_sample_files(1);
  library.put_sample_files(2);
  testing::write_text(library.dir() / "installed.json",
                      dump_compact(Json::array({testing::install_record(envelope, "comet")})));
  // Comet's model needs no wait of its own: the first put_sample_files call wrote it before the
  // second wrote nova's preview, so waiting for that preview covers it.
  for (const Json* manifest : {&comet, &nova}) {
    let_settle(library.file_of((*manifest)["files"]["preview"]));
  }

  load_content(library.content());

  const fs::path record = library.dir() / std::string(kVerifiedFilesName);
  // Nothing here saves a record by hand, so what this instance remembers was written by
  // load_content itself.
  VerifiedFiles next(record);
  const Json& model = comet["files"]["model"];
  EXPECT_TRUE(next.remembered(model, library.file_of(model)));
  for (const Json* manifest : {&comet, &nova}) {
    const Json& preview = (*manifest)["files"]["preview"];
    EXPECT_TRUE(next.remembered(preview, library.file_of(preview)));
  }

  // The preview changed on disk since: the next load checks it again and leaves it out.
  std::string changed = testing::sample_preview_bytes(2);
  // One flipped bit keeps the size the same, so the length alone cannot give the change away.
  changed[30] ^= 1;
  library.put_file(nova["files"]["preview"], changed);
  // A second library over the same folder, as after a restart: it starts from the record the first
  // load saved.
  const ContentPtr again = create_content(library.dir(), testing::test_content_config(signer),
                                          "1.0.0", [](const Json&) {});
  load_content(*again);
  std::lock_guard guard(again->lock);
  EXPECT_TRUE(again->state.images.contains(testing::file_name_of(comet["files"]["preview"])));
  EXPECT_FALSE(again->state.images.contains(testing::file_name_of(nova["files"]["preview"])));
  // The refused preview belongs to nova, and leaving it out does not disturb the install of comet.
  EXPECT_TRUE(again->state.installed.contains("comet"));
}

}  // namespace
}  // namespace tumblora
