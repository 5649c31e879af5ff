// The race's server side: the course a room's master client sets, checkpoint passes in driving
// order and in a time a bus could drive, and finishes that count only after the whole course.
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "server/RaceRules.h"

namespace svc {

using busserver::CheckpointPass;
using eng::RefusalCode;

// Three checkpoints 100 m apart on a straight road, the finish 100 m past the last.
busserver::Course straightCourse(int laps) { return busserver::makeCourse(laps, {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}}, {0, 0, 300}); }

TEST(RaceRules, PassesFollowTheCourseInOrderAndNoFasterThanTheLimit) {
    busserver::Course one = straightCourse(1);
    EXPECT_DOUBLE_EQ(one.distanceToPass(2), 200);
    EXPECT_DOUBLE_EQ(one.distanceToFinish(), 300);
    busserver::Course two = straightCourse(2);
    EXPECT_DOUBLE_EQ(two.lapLength, 400) << "a lap closes back to the start line";
    EXPECT_DOUBLE_EQ(two.distanceToPass(3), 400);
    EXPECT_DOUBLE_EQ(two.distanceToFinish(), 400 + 200 + 100);

    struct Case { const char* what; const busserver::Course* course; size_t passNumber; int index; uint32_t ms; bool ok; };
    const Case cases[] = {
        {"the start line at once", &one, 0, 0, 0, true},
        {"checkpoint 1 at 20 m/s", &one, 1, 1, 5000, true},
        {"checkpoint 1 at exactly the limit", &one, 1, 1, 2000, true},
        {"checkpoint 1 faster than 50 m/s", &one, 1, 1, 1999, false},
        {"checkpoint 2 before checkpoint 1", &one, 1, 2, 60000, false},
        {"the start line again on a one-lap course", &one, 3, 0, 60000, false},
        {"the start line again on lap two", &two, 3, 0, 8000, true},
        {"lap two's start line too soon", &two, 3, 0, 7999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(busserver::checkPass(*c.course, c.passNumber, c.index, c.ms, 50).empty(), c.ok) << c.what;
    EXPECT_TRUE(busserver::checkPass(one, 1, 1, 1, 0).empty()) << "a limit of 0 checks the order only";
    EXPECT_FALSE(busserver::checkPass(one, 1, 2, 1, 0).empty());

    std::vector<CheckpointPass> all{{0, 0}, {1, 2500}, {2, 5000}};
    EXPECT_TRUE(busserver::checkFinish(one, all, 7000, 50).empty());
    EXPECT_FALSE(busserver::checkFinish(one, all, 5500, 50).empty()) << "300 m in 5.5 s";
    EXPECT_FALSE(busserver::checkFinish(one, {{0, 0}, {1, 2500}}, 60000, 50).empty()) << "a checkpoint missing";
    EXPECT_FALSE(busserver::checkFinish(two, all, 60000, 50).empty()) << "one lap of two";
}

class RaceTest : public ServiceTest {
protected:
    std::unique_ptr<TestClient> a, b;
    // Two players in a room whose scene is loaded, on a server that allows 1000 m/s: the
    // course's 100 m legs take at least 0.1 s each.
    void race() {
        auto cfg = loopbackConfig();
        cfg.raceMaxSpeed = 1000;
        start(cfg);
        a = inRoom("Ana", "Race", true);
        b = inRoom("Bo", "Race", false);
        a->session.loadScene(1);
        ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->has("scene 1"); }));
    }
    static eng::RaceCourse course() { return {1, {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}}, {0, 0, 300}}; }
    std::string lastRefusal(TestClient& c) {
        pumpFor({a.get(), b.get()}, 0.05);
        return c.refusals.empty() ? "" : c.refusals.back();
    }
    void passAll(TestClient& c) {
        for (int i = 0; i < 3; ++i) c.session.passCheckpoint(i);
    }
};

TEST_F(RaceTest, OnlyTheMasterSetsTheCourseOncePerScene) {
    race();
    b->session.setCourse(course());
    EXPECT_EQ(lastRefusal(*b), "SetCourse " + std::to_string(int(RefusalCode::NotMasterClient)));
    a->session.setCourse({1, {}, {}});
    EXPECT_TRUE(a->refusals.empty()) << "a course without checkpoints is not even sent";
    a->session.setCourse(course());
    a->session.setCourse(course());
    EXPECT_EQ(lastRefusal(*a), "SetCourse " + std::to_string(int(RefusalCode::NotAllowed)));
    EXPECT_EQ(a->refusals.size(), 1u);
}

TEST_F(RaceTest, AFinishCountsOnlyAfterTheWholeCourseInAPlausibleTime) {
    race();
    a->session.setCourse(course());
    pumpFor({a.get(), b.get()}, 0.4);  // long enough for 300 m at 1000 m/s
    // Bo skips checkpoint 1: refused there, and his finish is refused too
    b->session.passCheckpoint(0);
    b->session.passCheckpoint(2);
    EXPECT_EQ(lastRefusal(*b), "PassCheckpoint " + std::to_string(int(RefusalCode::RaceNotPlausible)));
    b->session.reportFinish();
    EXPECT_EQ(lastRefusal(*b), "ReportFinish " + std::to_string(int(RefusalCode::RaceNotPlausible)));
    // Ana drives the whole course: recorded
    passAll(*a);
    a->session.reportFinish();
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->has("finishes Ana"); }));
    EXPECT_TRUE(a->refusals.empty()) << ::testing::PrintToString(a->refusals);
    // Bo catches up from where the server has him: checkpoint 1 and 2, then the finish
    b->session.passCheckpoint(1);
    b->session.passCheckpoint(2);
    b->session.reportFinish();
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return a->has("finishes Ana Bo"); }));
    EXPECT_EQ(b->refusals.size(), 2u);
}

TEST_F(RaceTest, ACourseFasterThanABusIsRefusedAndPassesBeforeTheCourseAreCheckedAtTheFinish) {
    race();
    // Bo reports the whole course before the master has set it: kept, and checked at the finish
    passAll(*b);
    a->session.setCourse(course());
    b->session.reportFinish();  // 300 m within a few milliseconds of the scene's start
    EXPECT_EQ(lastRefusal(*b), "ReportFinish " + std::to_string(int(RefusalCode::RaceNotPlausible)));
    passAll(*a);  // the same, straight away: checkpoint 1 comes too soon
    EXPECT_EQ(lastRefusal(*a), "PassCheckpoint " + std::to_string(int(RefusalCode::RaceNotPlausible)));
    EXPECT_TRUE(a->session.isConnected()) << "an implausible race is refused, not punished as abuse";
    // a new scene starts a new race: no course, nothing passed
    a->session.loadScene(1);
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return b->count("scene 1") == 2; }));
    b->session.reportFinish();
    ASSERT_TRUE(pumpUntil({a.get(), b.get()}, [&] { return a->has("finishes Bo"); })) << "without a course a finish counts as it comes";
}

}  // namespace svc
