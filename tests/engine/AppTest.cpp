// Application services: links, the platform kind and the clock tests can set.
#include <gtest/gtest.h>

#include "common/EngineFixture.h"
#include "platform/App.h"

using namespace eng;

// Checks which links the application service agrees to open, and that tests can replace the
// platform and the clock it reports. Both replacements are kept by App and not by the fixture, so
// the test that sets them also puts them back.
class AppServices : public EngineTest {};

TEST_F(AppServices, OnlyPlainHttpLinksAreOpened) {
    struct Case { const char* url; bool opened; };
    std::vector<Case> cases = {
        {"https://play.google.com/store/apps/details?id=com.Palomerra.KorvoLocal", true},
        {"http://example.org/page", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},          // a space could split it into arguments
        {"https://example.org/\";rm -rf ~", false},   // shell quoting characters never pass
        {"", false},
    };
    for (auto& c : cases) {
        // A refused link must leave the last opened one untouched, so each case remembers it
        // before the call.
        std::string before = App::lastOpenedURL();
        EXPECT_EQ(App::openURL(c.url), c.opened) << c.url;
        EXPECT_EQ(App::lastOpenedURL(), c.opened ? std::string(c.url) : before) << c.url;
    }
}

TEST_F(AppServices, PlatformAndClockCanBeSetForTests) {
    EXPECT_EQ(App::platform(), RuntimePlatform::Other) << "the desktop answers other";
    App::setPlatformForTests(RuntimePlatform::Android);
    EXPECT_EQ(App::platform(), RuntimePlatform::Android);
    App::setPlatformForTests(RuntimePlatform::Other);

    // 2026-12-23 10:30:00 UTC
    auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1798021800));
    App::setClockForTests([fixed] { return fixed; });
    EXPECT_EQ(App::now(), fixed);
    LocalDateTime local = App::localNow();
    // Local time is at most 14 hours from UTC. That can move 10:30 on the 23rd to a neighbouring
    // day but not out of December, so the test holds in every time zone.
    EXPECT_EQ(local.year, 2026);
    EXPECT_EQ(local.month, 12);
    App::setClockForTests(nullptr);
    // The real clock may still stand before the fixed moment, hence the 365 days of slack.
    EXPECT_GT(App::now(), fixed - std::chrono::hours(24 * 365));
}
