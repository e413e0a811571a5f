// The physics driven with real bristle layouts from the shape modeler, as the
// brush builds them: one strand per polyline, pressed into the paper.
#include "Modeler.h"
#include "bristle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fixture;

TEST(StrandModeler, ModelerLayoutsStayFiniteAndAboveMinusTheLengthUnderPressure) {
    struct Case {
        unsigned segments;
        float size, length, density;
    };
    // The default shape; 1-segment bristles (3-vertex strands); the
    // smallest bristles the panel makes; a large brush of long bristles.
    const Case cases[] = {{5, 10, 1, 1}, {1, 10, 1, 0.3f}, {5, 1, 0.01f, 1}, {5, 100, 5, 0.1f}};
    for (const Case& c : cases) {
        tuftix_0000000110000::Modeler modeler;
        modeler.setNumSegments(c.segments);
        modeler.setBrushSize(c.size);
        modeler.setBristleLength(c.length);
        modeler.setBristleDensity(c.density);
        std::vector<std::vector<tuftix_0000000110000::IBrush::vertex_t>> polylines;
        modeler.getBristleAbsolutePositions(polylines);
        ASSERT_FALSE(polylines.empty());
        const float L = modeler.getBristleAbsoluteLength();

        Brush brush;
        for (const auto& poly : polylines) {
            std::vector<Vec4> p;
            for (const auto& v : poly) p.push_back(Vec4(v.x, v.y, v.z, v.w));
            brush.add(p);
        }
        // Upright at full pressure, sweeping, zigzagging and twisting (which
        // keeps the roots level however wide the brush).
        const float height = 0.25f * L;
        brush.teleport(Vec4(0, 0, height, 1));
        for (int k = 1; k <= 60; ++k) {
            brush.moveTo(Vec4(5.f * L * k / 60.f, 0.2f * L * std::sin(0.4f * k), height, 1),
                         Rotation4(0, 0, std::sin(0.2f * k), 1) * Rotation4(), 1.f / 60.f);
            ASSERT_TRUE(brush.allFinite()) << c.segments << " " << c.size << " step " << k;
            ASSERT_GT(brush.lowest(), -L) << c.segments << " " << c.size << " step " << k;
        }
        // Sound on its own: the reset to the rest shape never had to step in.
        EXPECT_EQ(brush.model.instabilityResets(), 0u) << c.segments << " " << c.size;
        // Pressed down, the bristles bent: some tip is well off its rest place.
        float moved = 0;
        for (const auto& b : brush.bristles) {
            const strnd::Strand& s = *b->strand();
            moved = std::max(moved, (s.positions[s.N - 1] - s.restPositions[s.N - 1]).length());
        }
        EXPECT_GT(moved, 0.1f * L) << c.segments << " " << c.size;
    }
}
