// The fuel reserve: the start-up catch-up as one table, the countdown, spending and ads, the
// time service on a real loopback server, and the mended clock and locale cases.
#include <httplib.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "ServicesFixture.h"
#include "services/DateTimeText.h"
#include "services/FuelSystem.h"

using namespace eng;
using namespace std::chrono_literals;

namespace {

// A time service on 127.0.0.1 answering whatever the test sets.
struct TimeServer {
    httplib::Server server;
    std::thread thread;
    std::mutex m;
    std::string body = R"({"datetime":"2024-05-01T10:20:30+06:00"})";
    int port = 0;
    TimeServer() {
        server.Get("/time", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(m);
            r.set_content(body, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~TimeServer() {
        server.stop();
        thread.join();
    }
    void answer(std::string b) {
        std::lock_guard<std::mutex> lock(m);
        body = std::move(b);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/time"; }
};

class FuelReserve : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "Asia/Dhaka", 1);  // +06:00 all year
        tzset();
        now_ = *datetime::parse("2024-05-01T10:20:30+06:00");
        App::setClockForTests([this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_)); });
        Settings::setString("timeServiceUrl", "");  // the device's clock unless a test serves time
    }
    void TearDown() override {
        ServicesTest::TearDown();
        if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    struct Reserve {
        FuelSystem* fs = nullptr;
        Text* fuelText = nullptr;
        Text* timeText = nullptr;
        SceneObject* noAds = nullptr;
    };
    Reserve makeReserve() {
        Reserve r;
        auto* c = canvas();
        r.fuelText = content::ui::label(c, "Fuel", "", 20, content::ui::kTop, {0, 0}, {100, 30});
        r.timeText = content::ui::label(c, "Time", "--", 20, content::ui::kTop, {0, -30}, {100, 30});
        r.noAds = SceneObject::create("NoAds", c);
        r.noAds->setActive(false);
        auto* o = SceneObject::create("FuelSystem", c);
        buildDeferred([&] {
            r.fs = o->addComponent<FuelSystem>();
            r.fs->fuelText = r.fuelText;
            r.fs->timeText = r.timeText;
            r.fs->noAdsAvaliablePopup = r.noAds;
        });
        return r;
    }
    // The catch-up runs 1 s of game time after the first frame.
    static void pastCatchUp() { Engine::runSeconds(1.1); }
    // Holds game time still until the time request has finished (the network runs in real time).
    static void awaitTimeAnswer(FuelSystem* fs) {
        Time::setTimeScale(0);
        auto end = std::chrono::steady_clock::now() + 3s;
        while (!fs->flag && std::chrono::steady_clock::now() < end) {
            Engine::step();
            std::this_thread::sleep_for(1ms);
        }
        Time::setTimeScale(1);
    }
    static std::string iso(datetime::EpochSeconds t) { return datetime::toIso8601Local(t); }
    // Ends the session the way the game does: the reserve's object goes away.
    static void shutDown(const Reserve& r) {
        destroy(r.fs->gameObject());
        Engine::step();
    }

    datetime::EpochSeconds now_ = 0;
    std::string savedTz_;
    bool hadTz_ = false;
};

}  // namespace

// The start-up catch-up, case by case: what was stored, how long the game was closed, the
// reserve; then the reserve, the countdown's text and whether it runs.
TEST_F(FuelReserve, CatchUpGrantsWhatTheTimeAwayPaysFor) {
    struct Case {
        const char* name;
        int fuel;
        int storedT;          // -1: no "t" stored
        int64_t closedFor;    // -1: no "lastTime" stored
        int fuelAfter;
        const char* text;     // countdown text after the catch-up ("--": never written)
        bool running;
    } cases[] = {
        {"fresh install", 0, -1, -1, 1, "59:59", true},
        {"100 s closed with 500 left", 2, 500, 100, 2, "6:39", true},
        {"2 h 10 min with 600 left and a reserve of 1", 1, 600, 7800, 4, "59:59", true},
        {"reserve 4 closed for a day", 4, 1200, 86400, 5, "--", false},
        {"reserve 5", 5, 3000, 86400, 5, "--", false},
        {"exactly one interval", 3, 3600, 3600, 4, "59:59", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::deleteAll();
        Settings::setString("timeServiceUrl", "");
        if (c.storedT >= 0) Settings::setInt("t", c.storedT);
        if (c.closedFor >= 0) Settings::setString("lastTime", iso(now_ - c.closedFor));
        Global::fuel = c.fuel;
        Reserve r = makeReserve();
        pastCatchUp();
        EXPECT_EQ(Global::fuel, c.fuelAfter);
        EXPECT_EQ(r.timeText->text, c.text);
        EXPECT_EQ(r.fs->countdownRunning(), c.running);
        EXPECT_EQ(r.fuelText->text, std::to_string(c.fuelAfter) + "/5");
        destroy(r.fs->gameObject()->parentObject());
        Engine::step();
    }
}

TEST_F(FuelReserve, CountdownRunsInRealTimeAndGrantsAtZero) {
    Settings::setInt("t", 3);
    Settings::setString("lastTime", iso(now_));
    Global::fuel = 2;
    Reserve r = makeReserve();
    pastCatchUp();  // t 3 -> 2 at once
    Time::setTimeScale(0);  // paused: the countdown still runs
    Engine::runSeconds(2.05);
    EXPECT_EQ(r.timeText->text, "0:00");
    EXPECT_EQ(Global::fuel, 2);
    Engine::runSeconds(1.0);
    EXPECT_EQ(Global::fuel, 3);
    EXPECT_EQ(r.timeText->text, "59:59");
    // The grant's record starts the new interval now: a crash from here earns nothing twice.
    EXPECT_EQ(Settings::getInt("t"), 3600);
    EXPECT_EQ(datetime::parse(Settings::getString("lastTime")), now_);
    for (auto [t, text] : {std::pair{3599, "59:59"}, {65, "1:05"}, {0, "0:00"}, {3600, "0:00"}})
        EXPECT_EQ(FuelSystem::CountdownText(t), text);
}

TEST_F(FuelReserve, SpendingAndAds) {
    placeBroker();
    placeGameData();
    Settings::setString("lastTime", iso(now_));
    Settings::setInt("t", 2000);
    Global::fuel = 0;
    Reserve r = makeReserve();
    int uses = 0;
    r.fs->OnFuelUse.addPersistentListener([&] { ++uses; });
    pastCatchUp();

    // From 0, a watched ad buys the unit that is spent at once: 0 -> 1 -> 0, one use.
    LogLines log;
    r.fs->UseFuel();
    watchAd();
    EXPECT_EQ(Global::fuel, 0);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(log.count("rewarded"), 1);

    // At 5 GiveFuel asks for nothing.
    Global::fuel = 5;
    r.fs->GiveFuel();
    Engine::runFrames(3);
    EXPECT_FALSE(HouseAds::isShowing());
    EXPECT_EQ(Global::fuel, 5);

    // 5 -> 4 restarts the countdown at 3600, alone: one second per second.
    r.fs->UseFuel();
    EXPECT_EQ(Global::fuel, 4);
    EXPECT_EQ(uses, 2);
    Engine::runSeconds(10.0);
    EXPECT_EQ(r.fs->t, 3600 - 11);
    // 4 -> 3 leaves the running countdown alone.
    r.fs->UseFuel();
    Engine::runSeconds(1.0);
    EXPECT_EQ(r.fs->t, 3600 - 12);

    // No ad to watch: the notice, nothing else.
    destroy(AdManager::instance->gameObject());
    Engine::step();
    Global::fuel = 0;
    r.fs->UseFuel();
    EXPECT_TRUE(r.noAds->activeSelf());
    EXPECT_EQ(uses, 3);
    EXPECT_EQ(Global::fuel, 0);
}

// Part of the Part's own fault list: the service's "now" against the device's clock at shutdown.
// Each side is now read from one clock, and the stored time reads back under any locale.
TEST_F(FuelReserve, OneClockOnBothSides) {
    TimeServer server;
    Settings::setString("timeServiceUrl", server.url());
    datetime::EpochSeconds serviceNow = now_;
    now_ += 2 * 3600;  // the device's clock runs two hours fast
    Global::fuel = 2;
    Settings::setInt("t", 500);
    Settings::setString("lastTime", iso(now_));
    Reserve r = makeReserve();
    awaitTimeAnswer(r.fs);
    pastCatchUp();
    shutDown(r);
    ASSERT_TRUE(Settings::hasKey("lastServiceTime"));
    EXPECT_NEAR(double(*datetime::parse(Settings::getString("lastServiceTime"))), double(serviceNow), 2.0);

    // 100 s later on both clocks: 100 s have passed, whichever clock is wrong.
    now_ += 100;
    server.answer("{\"datetime\":\"" + iso(serviceNow + 100) + "\",\"timezone\":\"Asia/Dhaka\"}");
    int storedT = Settings::getInt("t");
    Reserve r2 = makeReserve();
    awaitTimeAnswer(r2.fs);
    pastCatchUp();
    EXPECT_NEAR(double(r2.fs->t), double(storedT - 100 - 1), 2.0);
    EXPECT_EQ(Global::fuel, 2);
    shutDown(r2);

    // The service gone: the device's clock on both sides.
    Settings::setString("timeServiceUrl", "");
    now_ += 50;
    storedT = Settings::getInt("t");
    Reserve r3 = makeReserve();
    pastCatchUp();
    EXPECT_EQ(r3.fs->t, storedT - 50 - 1);
    shutDown(r3);
    EXPECT_FALSE(Settings::hasKey("lastServiceTime"));  // never compared with a later answer

    // A clock set a day forward at shutdown and back since: the wait stays within one interval.
    Settings::setString("lastTime", iso(now_ + 86400));
    Settings::setInt("t", 300);
    Reserve r4 = makeReserve();
    pastCatchUp();
    EXPECT_EQ(r4.fs->t, 3600 - 1);
    EXPECT_EQ(Global::fuel, 2);
}

TEST_F(FuelReserve, AnAnswerThatIsNotATimeLeavesTheDeviceClock) {
    TimeServer server;
    Settings::setString("timeServiceUrl", server.url());
    for (const char* body : {"<html>busy</html>", R"({"utc":"now"})", R"({"datetime":"soon"})", R"({"datetime":7})"}) {
        SCOPED_TRACE(body);
        server.answer(body);
        Global::fuel = 1;
        Settings::setInt("t", 500);
        Settings::setString("lastTime", iso(now_ - 100));
        Reserve r = makeReserve();
        awaitTimeAnswer(r.fs);
        pastCatchUp();
        EXPECT_EQ(r.fs->currentTime, iso(now_));
        EXPECT_EQ(r.fs->t, 399);
        shutDown(r);
        EXPECT_FALSE(Settings::hasKey("lastServiceTime"));
    }
}

// "lastTime" written by older builds in the locale's short form still counts the time away;
// one that cannot be read counts none (and the countdown goes on from the stored remainder).
TEST_F(FuelReserve, OlderLocaleFormsOfLastTimeStillRead) {
    struct Case { const char* stored; int64_t t; } cases[] = {
        {"5/1/2024 10:18:50 AM", 400},   // en-US, 100 s ago
        {"01/05/2024 10:18:50", 400},    // en-GB
        {"01.05.2024 10:18:50", 400},    // de, ru
        {"2024/05/01 10:18:50", 400},    // ja, zh
        {"2024-05-01T04:18:50Z", 400},   // the same moment in UTC
        {"garbage", 500},                // unreadable: no time counted
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.stored);
        Global::fuel = 1;
        Settings::setInt("t", 500);
        Settings::setString("lastTime", c.stored);
        Reserve r = makeReserve();
        pastCatchUp();
        EXPECT_EQ(r.fs->t, c.t - 1);
        EXPECT_EQ(Global::fuel, 1);
        EXPECT_TRUE(r.fs->countdownRunning());
        shutDown(r);
        EXPECT_EQ(datetime::parse(Settings::getString("lastTime")), now_);  // now ISO 8601
        EXPECT_NE(Settings::getString("lastTime").find('T'), std::string::npos);
    }
}

TEST_F(FuelReserve, DateTimeTexts) {
    struct Case { const char* text; bool ok; int64_t offsetFromNow; } cases[] = {
        {"2024-05-01T10:20:30+06:00", true, 0},
        {"2024-05-01T04:20:30Z", true, 0},
        {"2024-05-01T04:20:30.123456+00:00", true, 0},
        {"2024-05-01T06:20:30+0200", true, 0},
        {"2024-05-01T10:20:30", true, 0},            // no offset: the device's local time
        {"2024-05-01 10:20:30", true, 0},
        {"5/1/2024 12:20:30 PM", true, 2 * 3600},
        {"5/1/2024 12:20:30 AM", true, -10 * 3600},
        {"13/05/2024 10:20:30", true, 12 * 86400},
        {"2024-13-01T10:20:30Z", false, 0},
        {"2024-02-30T10:20:30Z", false, 0},
        {"2024-05-01T10:20:30+25:00", false, 0},
        {"5/1/2024 13:20:30 PM", false, 0},
        {"", false, 0},
        {"1714537230", false, 0},
    };
    for (auto c : cases) {
        auto t = datetime::parse(c.text);
        EXPECT_EQ(t.has_value(), c.ok) << c.text;
        if (c.ok && t) {
            EXPECT_EQ(*t - now_, c.offsetFromNow) << c.text;
        }
    }
    EXPECT_EQ(datetime::toIso8601Local(now_), "2024-05-01T10:20:30+06:00");
    FuelSystem::TimeData d;
    EXPECT_TRUE(FuelSystem::MapTimeData(R"({"abbreviation":"+06","datetime":"x","unixtime":1})", d));
    EXPECT_EQ(d.datetime, "x");
    for (const char* bad : {"", "[]", "null", R"({"datetime":null})", "{\"datetime\":\"x\""})
        EXPECT_FALSE(FuelSystem::MapTimeData(bad, d)) << bad;
}
