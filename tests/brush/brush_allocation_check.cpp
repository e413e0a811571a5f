// Once a brush has painted one stroke, painting another allocates nothing:
// the physics arrays are sized with the shape, the packet queue reuses the
// nodes of received packets and the output its two packet buffers. Its own
// program, because it replaces the global allocation functions.
#include "BristleBrush.h"
#include "Modeler.h"

#include "counting_allocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tuftix_0000000110000;

// A stroke along x, pressing down, output stepped between physics steps.
void stroke(IBrush& b) {
    b.setBrush(0, 0, 0.5f, 0, 0, 0, 1);
    b.startStroke();
    for (int k = 1; k <= 30; ++k) {
        b.moveBrush(0.5f * k, std::sin(0.3f * k), 0.2f, 0, 0, 0, 1);
        b.stepPhysics(0.0167f * k);
        b.stepOutput(0.0167f * k - 0.008f);
    }
    b.finishStroke();
}

TEST(BristleBrush, StrokesAllocateNothingOnceWarm) {
    Modeler shape;
    shape.setMaxBristleCount(20);
    BristleBrush<StrandPhysicsModel> b;
    b.init();
    b.setBrushShape(&shape);
    stroke(b);
    const long before = allocations;
    stroke(b);
    EXPECT_EQ(allocations - before, 0);
}

} // namespace
