// Stamps of a bristle brush in random poses, and of random bristle geometry
// (far outside, huge, not finite), into buffers of 1 to 2300 pixels a side
// with padded rows, at random scales and thicknesses; the swept drawing of
// that geometry with its tip ribbon. Built with the whole
// brush engine under the address and undefined-behaviour sanitizers: any
// write outside the buffer's pixels (guard bytes around the buffer and the
// padding at the end of each row), any drawn pixel beyond the anti-aliased
// rim of the returned rectangle, no stamp drawing anything at all, or any
// undefined operation fails the run.
#include "BristleBrush.h"
#include "Modeler.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

const unsigned char kGuard = 0xA5;
using V4 = gml::Vector<4, float, 0>;

std::mt19937 rng(20261212);

int randomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Mostly ordinary values, now and then one that is not.
float wild(float lo, float hi) {
    switch (randomInt(0, 29)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return randomInt(0, 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return randomInt(0, 1) ? 1e30f : -1e30f;
    case 3: return 0;
    default: return uniform(lo, hi);
    }
}

// Mostly small stamps, where the clamp band matters most; a few over 2048.
int randomSize() {
    const int kind = randomInt(0, 99);
    if (kind < 2) return randomInt(2049, 2300);
    if (kind < 30) return randomInt(1, 300);
    return randomInt(1, 12);
}

int randomScale() {
    const int scales[] = {-1, 0, 1, 1, 1, 2, 3, 100, 2147483647};
    return scales[randomInt(0, 8)];
}

struct NullRenderer : Renderer {
    long calls = 0;
    void Begin(int) override { ++calls; }
    void End() override { ++calls; }
    void Color4fv(const float*) override { ++calls; }
    void MultiTexCoord4fv(int, const float*) override { ++calls; }
    void Vertex4fv(const float*) override { ++calls; }
    void LoadMatrixf(const float*) override { ++calls; }
};

// A buffer with guard bytes before, after and at the end of every row.
struct GuardedStamp {
    int w, h, stride;
    size_t guard, pixels;
    std::vector<unsigned char> block;

    GuardedStamp(int w_, int h_, int stride_) : w(w_), h(h_), stride(stride_) {
        pixels = size_t(h - 1) * size_t(stride) + size_t(w);
        guard = 2 * size_t(stride) + 64;
        block.assign(guard + pixels + guard, kGuard);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) block[guard + size_t(y) * stride + x] = 0;
    }
    unsigned char* data() { return block.data() + guard; }
    // Whether every pixel the stamp drew lies near rect, which bounds the
    // vertices only; adds 1 to drew when the stamp drew anything. Quads fill
    // within their vertices (one pixel is allowed for rounding). A line's
    // anti-aliased rim reaches a pixel to either side, and its last step, a
    // pixel past its end, can shift that rim by up to another pixel: two
    // for lines.
    bool drawnWithin(const IBrush::rect_t& rect, bool quads, long& drew) const {
        const int m = quads ? 1 : 2;
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!block[guard + size_t(y) * stride + x]) continue;
                any = true;
                if (x < rect.xmin - m || x > rect.xmax + m || y < rect.ymin - m || y > rect.ymax + m) return false;
            }
        drew += any;
        return true;
    }
    bool intact() const {
        for (size_t i = 0; i < guard; ++i)
            if (block[i] != kGuard || block[guard + pixels + i] != kGuard) return false;
        for (int y = 0; y + 1 < h; ++y)
            for (int x = w; x < stride; ++x)
                if (block[guard + size_t(y) * stride + x] != kGuard) return false;
        return true;
    }
};

// Stamps that drew pixels, of the brush [0] and of the random geometry [1],
// as lines [0] and as quads [1].
long stampsDrawn[2][2] = {};

// Stamps through every path of the brush; false on a write outside.
bool stampAll(BristleBrush<StrandPhysicsModel>& brush, int round) {
    const int w = round < 2 ? randomInt(2049, 2300) : randomSize();
    const int h = round < 2 ? randomInt(2049, 2300) : randomSize();
    GuardedStamp s(w, h, w + randomInt(0, 3));
    IBrush::rect_t rect;
    bool within = true;
    const bool quads = brush.output().stampsQuads();
    switch (randomInt(0, 3)) {
    case 0:
        brush.getCursorStamp(s.data(), w, h, s.stride, rect);
        within = s.drawnWithin(rect, quads, stampsDrawn[0][quads]);
        break;
    case 1: {
        std::vector<std::vector<IBrush::vertex_t>> paths(size_t(randomInt(0, 3)));
        brush.getCursorPaths(paths);
        brush.getStamp(nullptr, w, h, s.stride, rect, randomScale());
        break;
    }
    default:
        // The stamp arrives with whatever the caller's rectangle held.
        rect = {randomInt(-5, 5), randomInt(-5, 5), randomInt(-5, 5), randomInt(-5, 5)};
        brush.getStamp(s.data(), w, h, s.stride, rect, randomScale());
        within = s.drawnWithin(rect, quads, stampsDrawn[0][quads]);
    }
    if (!s.intact()) {
        std::fprintf(stderr, "write outside a %dx%d stamp (row stride %d) in round %d\n", w, h, s.stride, round);
        return false;
    }
    if (!within) {
        std::fprintf(stderr, "pixels outside the returned rectangle of a %dx%d stamp in round %d\n", w, h, round);
        return false;
    }
    return true;
}

} // namespace

int main() {
    Modeler shape;
    shape.setMaxBristleCount(12);
    shape.setNumSegments(5);
    BristleBrush<StrandPhysicsModel> brush;
    brush.init();
    brush.setParameter("substeps", 1);
    brush.setBrushShape(&shape);
    NullRenderer renderer;
    brush.setRenderer(&renderer);

    // A brush driven through random poses, pressing, tilting and turning.
    brush.setBrush(50, 50, 0.5f, 0, 0, 0, 1);
    brush.startStroke();
    float t = 0;
    for (int round = 0; round < 1500; ++round) {
        if (randomInt(0, 2) == 0) {
            const float thick[] = {0.01f, 0.2f, 0.35f, 1.f, 3.f, 40.f};
            brush.setParameter("bristle_thickness", thick[randomInt(0, 5)]);
            brush.setParameter("dpi", randomInt(0, 1) ? 72.f : uniform(1, 600));
        }
        brush.moveBrush(wild(0, 100), wild(0, 100), wild(0, 1), wild(-1, 1), wild(-1, 1), wild(-1, 1), wild(-1, 1));
        t += 0.0167f;
        brush.stepPhysics(t);
        brush.stepOutput(t - uniform(0, 0.0167f));
        if (!stampAll(brush, round)) return EXIT_FAILURE;
        if (round % 300 == 299) {
            brush.finishStroke();
            brush.startStroke();
            t = 0;
        }
    }
    brush.finishStroke();

    // Bristle geometry the physics never makes: far away, huge, not finite.
    comm::channel_t channel(20);
    BristleBrushOutput out(&channel);
    out.init();
    out.create(6, {1, 2, 3, 4, 5, 6}, 10);
    out.setRenderer(&renderer);
    out.setParameter("draw_extra_pixel", 1);
    comm::packet_t packet;
    for (int round = 0; round < 1500; ++round) {
        packet.vertices.resize(size_t(randomInt(0, 8)));
        for (auto& line : packet.vertices) {
            line.resize(size_t(randomInt(0, 7)));
            for (V4& v : line) v = V4(wild(40, 60), wild(40, 60), wild(-1, 4), 1);
        }
        packet.pos = V4(wild(40, 60), wild(40, 60), wild(0, 5), 1);
        packet.rot = gml::Rotation<float, 0>(wild(-1, 1), wild(-1, 1), wild(-1, 1), wild(-1, 1));
        out.setToPacket(&packet);
        out.setParameter("bristle_thickness", randomInt(0, 1) ? 1.f : 0.1f);

        const int w = randomSize(), h = randomSize();
        GuardedStamp s(w, h, w + randomInt(0, 3)), cursor(w, h, s.stride);
        IBrush::rect_t rect, cursorRect;
        out.getStamp(s.data(), w, h, s.stride, rect, randomScale());
        out.getCursorStamp(packet, cursor.data(), w, h, cursor.stride, cursorRect);
        const bool quads = out.stampsQuads();
        const bool within = s.drawnWithin(rect, quads, stampsDrawn[1][quads]) &&
                            cursor.drawnWithin(cursorRect, quads, stampsDrawn[1][quads]);
        out.getStamp(nullptr, w, h, s.stride, rect, 1);
        std::vector<std::vector<IBrush::vertex_t>> paths;
        out.getCursorPaths(packet, paths);
        // The swept drawing with its tip ribbon, between this pose and the last.
        out.renderSweptGeometry();
        for (BristleRender* b : out.bristles()) {
            b->storePose();
            if (randomInt(0, 9) == 0) b->finishStroke();
        }
        if (!s.intact() || !cursor.intact()) {
            std::fprintf(stderr, "write outside a %dx%d stamp (row stride %d) in geometry round %d\n", w, h,
                         s.stride, round);
            return EXIT_FAILURE;
        }
        if (!within) {
            std::fprintf(stderr, "pixels outside the returned rectangle of a %dx%d stamp in geometry round %d\n", w,
                         h, round);
            return EXIT_FAILURE;
        }
    }
    // Stamps that all came out blank would pass every check above.
    for (int loop = 0; loop < 2; ++loop)
        for (int quads = 0; quads < 2; ++quads)
            if (stampsDrawn[loop][quads] == 0) {
                std::fprintf(stderr, "no %s stamp of %s drew anything\n", quads ? "quad" : "line",
                             loop ? "the geometry" : "the brush");
                return EXIT_FAILURE;
            }
    std::printf("stamps that drew within their rectangles: brush %ld lines, %ld quads; geometry %ld lines, %ld quads; "
                "%ld renderer calls, no write outside the stamps\n",
                stampsDrawn[0][0], stampsDrawn[0][1], stampsDrawn[1][0], stampsDrawn[1][1], renderer.calls);
    return EXIT_SUCCESS;
}
