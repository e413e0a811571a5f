// Once a brush has painted one stroke, painting another allocates nothing:
// the physics arrays are sized with the shape, the packet queue reuses the
// nodes of received packets, the output its two packet buffers and the
// stamps their rasterisers' vertex lists. Its own
// program, because it replaces the global allocation functions.
#include "BristleBrush.h"
#include "Modeler.h"

#include "counting_allocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tuftix_0000000110000;

// A stroke along x, pressing down, output stepped between physics steps and
// stamped.
void stroke(IBrush& b) {
    static unsigned char stamp[64 * 64];
    IBrush::rect_t rect;
    b.setBrush(0, 0, 0.5f, 0, 0, 0, 1);
    b.startStroke();
    for (int k = 1; k <= 30; ++k) {
        b.moveBrush(0.5f * k, std::sin(0.3f * k), 0.2f, 0, 0, 0, 1);
        b.stepPhysics(0.0167f * k);
        b.stepOutput(0.0167f * k - 0.008f);
        b.getStamp(stamp, 64, 64, 64, rect, 1);
    }
    b.finishStroke();
}

TEST(BristleBrush, StrokesAllocateNothingOnceWarm) {
    Modeler shape;
    shape.setMaxBristleCount(20);
    BristleBrush<StrandPhysicsModel> b;
    b.init();
    b.setBrushShape(&shape);
    // Stamped as quads (thick bristles) and as lines (thin ones).
    const float thickness[] = {1.f, 0.1f};
    for (float t : thickness) {
        b.setParameter("bristle_thickness", t);
        stroke(b);
    }
    for (float t : thickness) {
        b.setParameter("bristle_thickness", t);
        const long before = allocations;
        stroke(b);
        EXPECT_EQ(allocations - before, 0) << t;
    }
}

} // namespace
