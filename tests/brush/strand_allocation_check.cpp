// The bristle physics allocates nothing once a brush is built: every array
// and matrix is sized when the strands are made. Its own program, because it
// replaces the global allocation functions to count their calls.
#include "bristle_fixture.h"

#include "counting_allocator.h"

#include <gtest/gtest.h>

TEST(StrandPhysics, StepsAllocateNothing) {
    fixture::Brush brush;
    brush.tuft(20, 10, 5);
    brush.teleport(fixture::Vec4(0, 0, 2.5f, 1), fixture::aboutX(0.6f));
    const long before = allocations;
    for (int k = 1; k <= 30; ++k)
        brush.moveTo(fixture::Vec4(3.f * k, std::sin(0.5f * k), 2.5f, 1), fixture::aboutX(0.6f), 1.f / 60.f);
    EXPECT_EQ(allocations - before, 0);
    EXPECT_LT(brush.lowest(), 0.5f); // the bristles were in contact
}
