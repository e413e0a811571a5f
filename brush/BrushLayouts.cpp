// Procedural bristle layouts of the bristle brush: a round brush whose
// bristles converge, a flat fan and a flat rectangle, seeded by
// "brush_seed" through the runtime's srand/rand.
#include "BristleBrush.h"

#include "Modeler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tuftix_0000000110000 {

namespace {

struct bristleshape_t {
    BrushVertex root;      // (x, y, 0, 1), brush frame, mm
    BrushVertex direction; // unit, toward the layout's tip point
    float length = 0;      // root to the layout's tip point
    float thickness = 0;
    float density = 0;
    std::vector<BrushVertex> polyline;
};

bool bristleshape_comparison(const bristleshape_t& a, const bristleshape_t& b) { return a.root.y() < b.root.y(); }

// rand() as a fraction in [0, 1).
float uniform() { return float(double(std::rand()) / 2147483648.0); }

const int kRound = 0, kFan = 1, kRectangle = 2;
// A point in the disc is found within a few draws; a cap keeps a layout
// from looping should the generator misbehave.
const int kMaxDiscDraws = 1000;

} // namespace

bool BristleBrush<StrandPhysicsModel>::createBrush() {
    const int n = bristleCount_;
    const int segments = segmentsPerBristle_;
    const float R = brushRadius_;
    const float L = bristleLength_;
    const int type = brushType_ == kFan || brushType_ == kRectangle ? brushType_ : kRound;
    if (n < 0 || n > int(Modeler::kMaxBristles) || segments < 1 || segments > int(Modeler::kMaxSegments) ||
        !(L > 0) || !std::isfinite(L) || !std::isfinite(R) || (type == kRound && !(R > 0)))
        return false;

    destroy();
    physics_.create();
    std::srand(unsigned(brushSeed_));

    std::vector<bristleshape_t> shapes(n);
    const int perRow = (n + 4) / 5;
    for (int i = 0; i < n; ++i) {
        bristleshape_t& s = shapes[i];
        BrushVertex tip;
        if (type == kFan) {
            const int row = i % 5;
            const float along = perRow < 2 ? 0.5f : float(i / 5) / float(perRow - 1);
            const float f = n < 2 ? 0.5f : float(i) / float(n - 1);
            const float phi = std::atan(R / 2) * (2 * f - 1);
            const float yRow = (2 * row + 1) * R / 5 - R;
            s.root = BrushVertex(0, yRow + (2 * along - 1) * R / 10, 0, 1);
            tip = BrushVertex(0, L * std::sin(phi) + yRow / 2, -L * std::cos(phi), 1);
        } else if (type == kRectangle) {
            const float u1 = float(std::rand()) * 4.656613e-10f;
            const float u2 = float(std::rand()) * 4.656613e-10f;
            s.root = BrushVertex(0.2f * R * (2 * u1 - 1), R * (2 * u2 - 1), 0, 1);
            tip = s.root - BrushVertex(0, 0, L, 0);
        } else {
            float a = 0, b = 0;
            for (int draw = 0; draw < kMaxDiscDraws; ++draw) {
                a = (2 * uniform() - 1) * R;
                b = (2 * uniform() - 1) * R;
                if (std::sqrt(a * a + b * b) < R) break;
                a = b = 0;
            }
            s.root = BrushVertex(a, b, 0, 1);
            tip = BrushVertex(a / 2, b / 2, -L, 1);
        }
        const BrushVertex d = tip - s.root;
        s.length = d.length();
        s.direction = d;
        s.direction.normalize(BrushVertex(), 1e-6f);
    }
    if (n == 1) {
        shapes[0].root = BrushVertex(0, 0, 0, 1);
        shapes[0].direction = BrushVertex(0, 0, -1, 0);
        shapes[0].length = L;
    }
    std::stable_sort(shapes.begin(), shapes.end(), bristleshape_comparison);

    // Every bristle is straight and L long; its density follows the
    // layout's own length.
    std::vector<std::vector<BrushVertex>> polylines(n);
    std::vector<float> lengths(n), densities(n);
    for (int k = 0; k < n; ++k) {
        bristleshape_t& s = shapes[k];
        for (int j = 0; j <= segments; ++j) s.polyline.push_back(s.root + s.direction * (float(j) * (L / segments)));
        s.thickness = 0.1f;
        s.density = 0.1f / (3.14159265f * 0.01f * s.length);
        polylines[k] = s.polyline;
        lengths[k] = s.length;
        densities[k] = s.density;
    }
    buildBristles(polylines, lengths, 0.1f, densities);
    return true;
}

} // namespace tuftix_0000000110000
