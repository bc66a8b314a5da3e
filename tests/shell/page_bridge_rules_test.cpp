// The rules the desktop layer applies to the page's messages, addresses and link clicks.
#include <gtest/gtest.h>

#include "platform/page_bridge.hpp"

namespace tumblora::platform {
namespace {

TEST(PageBridgeRulesTest, OwnPageIsOurSchemeAndHostExactly) {
  // A leading slash is added only when it is missing, so both spellings give an address of the
  // same form.
  EXPECT_EQ(page_address("index.html?menu"), "tumblora://localhost/index.html?menu");
  EXPECT_EQ(page_address("/index.html"), "tumblora://localhost/index.html");
  for (const char* uri : {"tumblora://localhost/index.html", "tumblora://localhost/index.html?menu",
                          "tumblora://localhost", "tumblora://localhost/"}) {
    EXPECT_TRUE(is_own_page(uri)) << uri;
  }
  for (const char* uri : {"tumblora://localhost.evil/index.html", "tumblora://localhost:80/",
                          "tumblora://other/index.html", "https://localhost/index.html",
                          "file:///etc/passwd", "about:blank", "", "TUMBLORA://localhost/"}) {
    EXPECT_FALSE(is_own_page(uri)) << uri;
  }
}

TEST(PageBridgeRulesTest, MessagesCarryACommandNameAndArguments) {
  const auto message = parse_page_message(R"({"cmd":"menu_size","args":{"width":240}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "menu_size");
  EXPECT_EQ(message->args, Json::parse(R"({"width":240})"));
  // Absent arguments become an empty object instead of null, so a command can look up its members
  // without a special case.
  const auto no_args = parse_page_message(R"({"cmd":"engine_snapshot"})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->args, Json::object());
  // Refused are text that is empty or cut short, JSON that is not an object, and an object whose
  // "cmd" is absent or not a string.
  for (const char* bad : {"", "null", "[]", R"({"args":{}})", R"({"cmd":7})", "{\"cmd\":\"x\""}) {
    EXPECT_FALSE(parse_page_message(bad)) << bad;
  }
  EXPECT_TRUE(is_desktop_command("event:listen"));
  EXPECT_FALSE(is_desktop_command("engine_snapshot"));
}

TEST(PageBridgeRulesTest, EventsAreDeliveredAsACallWithJsonLiterals) {
  // The members come out sorted by key, "a" before "b", whatever order they were given in. The
  // closing script tag and U+2028 pass through unescaped, so the result is meant to be run as a
  // script, not pasted into HTML.
  EXPECT_EQ(
      event_delivery_script("engine:snapshot", Json{{"b", 1}, {"a", "</script>\u2028"}}),
      "window.__tumbloraBridgeEvent(\"engine:snapshot\",{\"a\":\"</script>\u2028\",\"b\":1});");
  EXPECT_EQ(event_delivery_script("menu:closed", nullptr),
            "window.__tumbloraBridgeEvent(\"menu:closed\",null);");
  EXPECT_TRUE(valid_event_name("designs:changed"));
  EXPECT_TRUE(valid_event_name("a-b/c_d"));
  EXPECT_FALSE(valid_event_name(""));
  EXPECT_FALSE(valid_event_name("a b"));
  // The quote in this name would end the string literal in the delivery call and turn the rest
  // into code. The accepted names above need only letters, colons, hyphens, slashes and
  // underscores.
  EXPECT_FALSE(valid_event_name("x\");alert(1);(\""));
}

TEST(PageBridgeRulesTest, LinksOpenWithTheSystemOnlyUnderTheOpenersRule) {
  struct Case {
    LinkActivation link;
    bool opens;
  };
  // The starting point for the cases: a click with button 1 and no modifier. That alone does not
  // open a link, as `plain` shows; a new-window target, Ctrl or Shift has to be added.
  const auto click = [](std::string_view uri) {
    LinkActivation link;
    link.link_clicked = true;
    link.button = 1;
    link.uri = uri;
    return link;
  };
  auto blank = click("https://example.org/");
  blank.new_window = true;
  auto ctrl = click("http://example.org/");
  ctrl.ctrl = true;
  auto shift = click("mailto:help@example.org");
  shift.shift = true;
  auto tel = click("tel:+123");
  tel.new_window = true;
  // The scheme is compared without regard to case here, unlike in is_own_page, which refuses an
  // upper-case one.
  auto upper = click("HTTPS://example.org/");
  upper.new_window = true;
  auto plain = click("https://example.org/");
  // From here on, a case copied from a link that opens differs from it in one field, so that field
  // alone causes the refusal: Alt or Meta held, another button, or a navigation that was not a
  // click.
  auto alt = blank;
  alt.alt = true;
  auto meta = ctrl;
  meta.meta = true;
  auto middle = blank;
  middle.button = 2;
  // This one and the next have a gesture that would open a web link; only their schemes keep them
  // from opening.
  auto file = click("file:///etc/passwd");
  file.new_window = true;
  auto js = click("javascript:alert(1)");
  js.ctrl = true;
  auto script_nav = blank;
  script_nav.link_clicked = false;
  for (const Case& c : std::vector<Case>{{blank, true},
                                         {ctrl, true},
                                         {shift, true},
                                         {tel, true},
                                         {upper, true},
                                         {plain, false},
                                         {alt, false},
                                         {meta, false},
                                         {middle, false},
                                         {file, false},
                                         {js, false},
                                         {script_nav, false}}) {
    EXPECT_EQ(opens_with_system(c.link), c.opens) << c.link.uri;
  }
}

}  // namespace
}  // namespace tumblora::platform
