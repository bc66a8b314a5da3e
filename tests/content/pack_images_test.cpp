// The verified-image set, reading images back as data URLs, and the library's quick commands as
// the dispatcher runs them.
#include "content/pack_images.hpp"

#include <gtest/gtest.h>

#include "content/content_quick_commands.hpp"
#include "content/content_snapshot.hpp"
#include "content/library_fixtures.hpp"
#include "lib/dispatcher.hpp"
#include "support/crypto.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFolder;
using testing::sample_manifest;
using testing::TestSigner;

// A toy with a preview and three presets whose images are all on disk except "missing", and
// whose "tampered" image does not match its digest.
struct ImageToy {
  // The seed 1 is the one given to put_sample_files below, so the preview that the manifest names
  // is the preview that gets written.
  Json manifest = sample_manifest("lanterns", 1);
  std::string preview = testing::sample_preview_bytes(1);
  // Each image has its own size, so the three differ in bytes and therefore in digest and file
  // name.
  std::string amber = testing::png_bytes(4, 4);
  std::string tampered = testing::png_bytes(5, 5);
  std::string missing = testing::png_bytes(6, 6);

  explicit ImageToy(const LibraryFolder& library) {
    // All three descriptors are taken from the unaltered bytes, so the manifest itself is well
    // formed and what differs between the presets is only what lies on disk.
    manifest["files"]["presets"] = {{"amber", testing::content_file(amber, "png")},
                                    {"missing", testing::content_file(missing, "png")},
                                    {"tampered", testing::content_file(tampered, "png")}};
    library.put_sample_files(1);
    library.put_file(manifest["files"]["presets"]["amber"], amber);
    std::string changed = tampered;
    // Flipping one bit keeps the length as declared, so comparing sizes would not reveal the
    // change; the digest has to be computed.
    changed[30] ^= 1;
    library.put_file(manifest["files"]["presets"]["tampered"], changed);
  }
  // Gives the bare file name, the form in which names are registered and looked up. The preset
  // must be one of the three keys set in the constructor, because reading an absent key of a const
  // Json is undefined.
  std::string name_of(const char* preset) const {
    return testing::file_name_of(manifest["files"]["presets"][preset]);
  }
  std::string preview_name() const { return testing::file_name_of(manifest["files"]["preview"]); }
};

// Copies the set while holding the lock, so callers can compare it afterwards without holding
// anything.
std::set<std::string> images_of(const Content& content) {
  std::lock_guard guard(content.lock);
  return content.state.images;
}

TEST(PackImages, OnlyVerifiedPreviewAndPresetFilesAreRegistered) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  const ImageToy toy(library);
  register_images(library.content(), {toy.manifest});
  EXPECT_EQ(images_of(library.content()),
            (std::set<std::string>{toy.preview_name(), toy.name_of("amber")}));

  // Registering again re-reads the files but never forgets a name.
  fs::remove(library.file_of(toy.manifest["files"]["preview"]));
  // The preview is gone from disk now, and two elements that describe no toy are passed along. A
  // size of two shows both that the preview's name stayed and that the odd elements added nothing
  // and did no harm.
  register_images(library.content(), {toy.manifest, Json("not a toy"), Json::object()});
  EXPECT_EQ(images_of(library.content()).size(), 2u);

  {
    std::lock_guard guard(library.content().lock);
    library.content().state.catalog = testing::catalog_of(Json::array({toy.manifest}));
  }
  // The entry still shows the preview although its file was removed above: it follows the
  // registered names, not the disk. The missing and tampered presets get no key at all, rather
  // than a null one.
  const Json entry = content_snapshot(library.content())["toys"][0];
  EXPECT_EQ(entry["image"], "pack:" + toy.preview_name());
  EXPECT_EQ(entry["presetImages"], (Json{{"amber", "pack:" + toy.name_of("amber")}}));
}

TEST(PackImages, ContentImageAnswersOnlyForVerifiedNames) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  const ImageToy toy(library);
  register_images(library.content(), {toy.manifest});
  // Both files really exist, one inside the folder and one beside it, so a null answer for them
  // below cannot be put down to an absent file.
  testing::write_text(library.dir() / "installed.json", "[]");
  testing::write_text(library.dir().parent_path() / "secret.png", toy.amber);

  EXPECT_EQ(content_image(library.content(), toy.name_of("amber")),
            "data:image/png;base64," + base64_encode(toy.amber));
  // Names are matched as exact text. The absolute path leads to the very file registered as amber
  // and is still refused, and so is the name with the "pack:" prefix that snapshots carry, so a
  // caller must strip the prefix first.
  const std::string outside[] = {
      toy.name_of("tampered"),
      toy.name_of("missing"),
      testing::file_name_of(toy.manifest["files"]["model"]),
      "installed.json",
      "../secret.png",
      "../content/" + toy.name_of("amber"),
      (library.dir() / toy.name_of("amber")).string(),
      "/etc/passwd",
      "pack:" + toy.name_of("amber"),
      "",
      ".",
  };
  for (const auto& name : outside) {
    EXPECT_TRUE(content_image(library.content(), name).is_null()) << name;
  }

  // A registered file that has since gone answers null as well.
  fs::remove(library.file_of(toy.manifest["files"]["presets"]["amber"]));
  EXPECT_TRUE(content_image(library.content(), toy.name_of("amber")).is_null());
}

// What the dispatcher gets from the application: the shell record holding the library.
struct LibraryShell {
  ContentPtr toy_library;
};

class QuickCommands : public ::testing::Test {
 protected:
  // The callback writes to a local by reference, so this suits only commands that answer before
  // dispatch returns. If no answer comes, the result is a rejection reading "no answer", which
  // fails a check for resolved instead of reading an empty optional.
  CommandAnswer call(std::string_view name, const Json& args) {
    std::optional<CommandAnswer> answer;
    EXPECT_TRUE(dispatcher.dispatch(app, name, args, [&](CommandAnswer a) { answer = a; }));
    return answer.value_or(CommandAnswer::reject("no answer"));
  }

  // Declaration order matters here: library is built with the address of signer, and app from
  // desktop, so signer and desktop must come first.
  const TestSigner signer;
  LibraryFolder library{&signer};
  std::shared_ptr<testing::RecordingDesktop> desktop =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app{desktop};
  static constexpr command_params::RecordParam<LibraryShell> shell_param{"shell"};
  // The text given to text_arg is the key looked up in the arguments. Both handlers need a
  // LibraryShell, so each test hands one to app.manage before its first call.
  const CommandDispatcher dispatcher{{
      main_command(
          "content_image",
          [](LibraryShell& shell, const std::string& name) {
            return content_image(*shell.toy_library, name);
          },
          shell_param, text_arg("name")),
      main_command(
          "content_cancel",
          [](LibraryShell& shell, const std::string& id) {
            content_cancel(*shell.toy_library, id);
          },
          shell_param, text_arg("id")),
  }};
};

TEST_F(QuickCommands, ArgumentsAreReadAsTexts) {
  app.manage(std::make_shared<LibraryShell>(LibraryShell{library.shared()}));
  const ImageToy toy(library);
  register_images(library.content(), {toy.manifest});

  auto answer = call("content_image", {{"name", toy.name_of("amber")}});
  ASSERT_TRUE(answer.resolved);
  EXPECT_EQ(answer.value, "data:image/png;base64," + base64_encode(toy.amber));
  // A name that is not registered is an ordinary request with a null answer, not a rejected
  // command.
  answer = call("content_image", {{"name", "../content/installed.json"}});
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());

  // For each command, one case lacks the expected key and one holds a value that is not text: 5
  // for the name, null for the id. The rejection must mention the command's name.
  for (const auto& [name, args] : {std::pair<std::string, Json>{"content_image", Json::object()},
                                   {"content_image", {{"name", 5}}},
                                   {"content_cancel", {{"toy", "comet"}}},
                                   {"content_cancel", {{"id", nullptr}}}}) {
    answer = call(name, args);
    EXPECT_FALSE(answer.resolved) << name << " " << args.dump();
    EXPECT_NE(answer.error.find(name), std::string::npos) << answer.error;
  }
}

TEST_F(QuickCommands, CancelSetsOnlyThatDownloadsFlag) {
  app.manage(std::make_shared<LibraryShell>(LibraryShell{library.shared()}));
  // Copies of an entry share one cancel flag through its pointer, so these locals show what
  // happens to the copies placed in the downloads map.
  DownloadEntry comet;
  DownloadEntry nova;
  {
    std::lock_guard guard(library.content().lock);
    library.content().state.downloads = {{"comet", comet}, {"nova", nova}};
  }
  // An id with no running download is accepted quietly and leaves both flags alone.
  auto answer = call("content_cancel", {{"id", "elsewhere"}});
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_FALSE(comet.cancel->load());
  EXPECT_FALSE(nova.cancel->load());

  answer = call("content_cancel", {{"id", "comet"}});
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_TRUE(comet.cancel->load());
  EXPECT_FALSE(nova.cancel->load());
  // Cancelling only raises the flag; it publishes no snapshot by itself.
  EXPECT_EQ(library.snapshots().count(), 0u);
}

}  // namespace
}  // namespace tumblora
