// The compiled-in application context, its version rules and the command access table.
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "context/context.hpp"
#include "lib/startup.hpp"

namespace tumblora {
namespace {

TEST(ContextTest, CarriesTheApplicationsFixedValues) {
  // The page file table is left empty, as none of the values checked here depend on it.
  const Context context = build_context({});
  EXPECT_EQ(context.config.product_name, "Tumblora");
  EXPECT_EQ(context.config.version, "0.3.5");
  EXPECT_EQ(context.version_text(), "0.3.5");
  EXPECT_EQ(context.config.identifier, "dev.quorvane.tumblora");
  EXPECT_EQ(context.package.name, "Tumblora");
  EXPECT_EQ(context.package.package_name, "tumblora");
  EXPECT_EQ(context.package.version.minor, 3u);
  EXPECT_EQ(context.config.frontend_dist, "../dist");
  EXPECT_EQ(context.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.png"}));
  ASSERT_EQ(context.config.updater.endpoints.size(), 1u);
  const std::string& endpoint = context.config.updater.endpoints[0];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u) << endpoint;
  // The doubled braces are still in place: the context carries the endpoint as a template, and
  // target and architecture are not filled in at this stage.
  EXPECT_NE(endpoint.find("/tumblora/latest/{{target}}-{{arch}}.json"), std::string::npos);

  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto* main = context.window_config("main");
  ASSERT_NE(main, nullptr);
  // The lookup gives null for a label without a configuration, even though the access table below
  // does know a window called menu.
  EXPECT_EQ(context.window_config("menu"), nullptr);
  // The window is created at start but stays hidden, so something else has to show it.
  EXPECT_TRUE(main->create);
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Tumblora");
  EXPECT_EQ(main->width, 1360);
  EXPECT_EQ(main->height, 900);
  EXPECT_EQ(main->min_width, 880);
  EXPECT_EQ(main->min_height, 650);
  EXPECT_FALSE(main->max_width.has_value());
  EXPECT_TRUE(main->decorations && main->resizable && main->closable && main->shadow);
  EXPECT_FALSE(main->always_on_top || main->skip_taskbar || main->zoom_hotkeys_enabled);
  ASSERT_TRUE(main->background_color.has_value());
  EXPECT_EQ(main->background_color->alpha, 255);
  // With no negative channels the sum is zero only when red, green and blue are all zero, which
  // together with alpha 255 is opaque black.
  EXPECT_EQ(
      main->background_color->red + main->background_color->green + main->background_color->blue,
      0);

  ASSERT_TRUE(context.default_window_icon.has_value());
  const Icon& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon.rgba[3], 0);                         // a transparent corner
  // Pixels are stored row by row with four bytes each. Row 16, column 16 is pixel 528, so its
  // alpha is byte 528 * 4 + 3 = 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);  // an opaque centre
}

TEST(ContextTest, AVersionThatIsNotSemanticFailsTheBuild) {
  // Two numbers are not enough; all three parts are required, and a bad version throws instead of
  // giving a half-filled context.
  EXPECT_THROW(build_context_with_version({}, "0.3"), std::runtime_error);
  EXPECT_EQ(build_context_with_version({}, "1.2.3-beta.1+build.7").version_text(),
            "1.2.3-beta.1+build.7");
}

TEST(ContextTest, SemanticVersionRules) {
  // Hyphens are allowed inside a pre-release identifier, and 0.3.7 is fine as a pre-release
  // because its zero stands alone.
  for (const char* good : {"0.3.5", "10.20.30", "1.0.0-alpha", "1.0.0-0.3.7", "1.0.0-x-y.z",
                           "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85"}) {
    EXPECT_TRUE(parse_semantic_version(good).has_value()) << good;
  }
  // Leading zeros are refused in the three numbers and in a numeric pre-release identifier such as
  // 01. So are empty identifiers, a prefix letter and a trailing space. The last value exceeds 64
  // bits and must be refused, not wrapped to a smaller number.
  for (const char* bad :
       {"", "0.3", "0.3.5.1", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
        "1.2.3-a..b", "v1.2.3", "1.2.3 ", "1.2.-3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
  const auto version = parse_semantic_version("1.2.3-rc.1+b5");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->patch, 3u);
  // The hyphen and the plus sign are separators and are not part of the stored texts.
  EXPECT_EQ(version->pre_release, "rc.1");
  EXPECT_EQ(version->build, "b5");
}

TEST(CommandAccessTest, GrantsOnlyListenAndUnlistenToBothWindowsOfTheLocalPage) {
  const CommandAccess access = build_context({}).command_access;
  EXPECT_EQ(access.allowed.size(), 2u);
  EXPECT_TRUE(access.denied.empty());
  EXPECT_FALSE(access.check_app_commands);
  struct Case {
    const char* command;
    const char* window;
    ExecutionContext origin;
    bool allowed;
  };
  const auto local = ExecutionContext::local, remote = ExecutionContext::remote;
  // A call passes only when command, window and origin all fit. Labels are compared whole, so
  // main2 is refused, and a star given as the caller's label is no wildcard. Command names are
  // case-sensitive, and a remote page is refused even the command that the local page may use in
  // the same window.
  for (const Case& c : std::vector<Case>{
           {"event:listen", "main", local, true},
           {"event:unlisten", "menu", local, true},
           {"event:listen", "menu", local, true},
           {"event:listen", "other", local, false},
           {"event:listen", "main2", local, false},
           {"event:listen", "*", local, false},
           {"event:listen", "main", remote, false},
           {"event:emit", "main", local, false},
           {"event:emit_to", "main", local, false},
           {"window:hide", "main", local, false},
           {"window:set_size", "menu", local, false},
           {"opener:open_url", "main", local, false},
           {"clipboard-manager:write_text", "main", local, false},
           {"event:Listen", "main", local, false},
       }) {
    EXPECT_EQ(access.allows(c.command, c.window, c.origin), c.allowed)
        << c.command << " from " << c.window;
  }
}

TEST(StartupTest, TheContextIsBuiltOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  std::string name;
  size_t stack = 0;
  std::thread::id builder;
  // The lambda fills locals by reference, and they are read after the call has handed back the
  // finished context, so the builder has already run by then.
  const Context context = build_context_on_thread(
      [&](PageFileTable files) {
        // Linux limits thread names to 16 bytes with the ending zero; build-context takes 13
        // characters and fits.
        char text[16] = {};
        pthread_getname_np(pthread_self(), text, sizeof text);
        name = text;
        pthread_attr_t attributes;
        // Reads the attributes of the running thread, not the defaults. They must be destroyed
        // afterwards, as this call may allocate memory for them.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        builder = std::this_thread::get_id();
        return build_context(std::move(files));
      },
      {});
  EXPECT_EQ(context.version_text(), "0.3.5");
  EXPECT_NE(builder, std::this_thread::get_id());
  EXPECT_EQ(name, "build-context");
  // At least, not exactly, since the system may round a stack size up.
  EXPECT_GE(stack, size_t{8} * 1024 * 1024);
}

}  // namespace
}  // namespace tumblora
