// The route's centre line: projections in the ground plane onto the line it holds now, also
// when the same point is asked again (the HUD and the autopilot ask several times a frame) and
// after the line was replaced.
#include <gtest/gtest.h>

#include "career/Route.h"

using namespace eng;

TEST(RouteLine, ProjectsOntoTheLineItHoldsNow) {
    RouteLine line;
    line.assign({{0, 0, 0}, {0, 0, 100}, {50, 0, 100}});  // north 100 m, then east 50 m
    struct Case { Vec3 p; float along; };
    const Case cases[] = {{{3, 7, 40}, 40},      // beside the first leg, the height plays no part
                          {{-9, 0, -20}, 0},     // before the start
                          {{20, 0, 104}, 120},   // beside the second leg
                          {{20, 0, 104}, 120},   // the same point again
                          {{80, 0, 100}, 150}};  // past the end
    for (const Case& c : cases) EXPECT_NEAR(line.project(c.p), c.along, 1e-3f) << c.p.x << " " << c.p.z;

    // the same point, a line moved 10 m east under it
    line.assign({{10, 0, 0}, {10, 0, 100}, {60, 0, 100}});
    EXPECT_NEAR(line.project({20, 0, 104}), 110, 1e-3f);
    EXPECT_NEAR(line.project({3, 7, 40}), 40, 1e-3f);
    RouteLine copy = line;
    copy.assign({{0, 0, 0}, {0, 0, 10}});
    EXPECT_NEAR(copy.project({3, 7, 40}), 10, 1e-3f);
    EXPECT_NEAR(line.project({3, 7, 40}), 40, 1e-3f);
}
