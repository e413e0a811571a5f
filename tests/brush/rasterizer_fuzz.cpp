// Random lines and triangles, including ones far outside the buffer,
// degenerate, non-finite or huge, into buffers of 1 to 2300 pixels a side
// with padded rows. Built with the address and undefined-behaviour
// sanitizers: any write outside the buffer's pixels (guard bytes around the
// buffer and the padding at the end of each row) or any undefined operation
// fails the run.
#include "rasterizers.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

const u8 kGuard = 0xA5;

std::mt19937 rng(20261212);

int randomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

float randomCoord(int size) {
    switch (randomInt(0, 19)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return randomInt(0, 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return randomInt(0, 1) ? 1e30f : -1e30f;
    case 3: return float(randomInt(-1, 1)) * 16777216.0f;  // at the accepted bound
    case 4: return float(randomInt(-1, 1)) * 3e6f;         // far, but drawn
    case 5: return float(randomInt(-2, size + 2));         // whole pixels
    case 6: return float(randomInt(-2, size + 2)) + 0.5f;  // pixel centres
    default: return std::uniform_real_distribution<float>(-0.5f * size - 5, 1.5f * size + 5)(rng);
    }
}

// Mostly tiny buffers, where clipping matters most; some medium and a few
// over 2048 pixels.
int randomSize() {
    const int kind = randomInt(0, 99);
    if (kind < 2) return randomInt(2049, 2300);
    if (kind < 25) return randomInt(1, 400);
    return randomInt(1, 12);
}

} // namespace

int main() {
    AALineRasterizer<AALStampShader> lines;
    FastRasterizer<FRStampShader> triangles;
    long primitives = 0;
    for (int round = 0; round < 10000; ++round) {
        const bool huge = round < 3;
        const int w = huge ? randomInt(2049, 2300) : randomSize();
        const int h = huge ? randomInt(2049, 2300) : randomSize();
        const int stride = w + randomInt(0, 3);
        const size_t pixels = size_t(h - 1) * stride + w;
        const size_t guard = 2 * size_t(stride) + 64;
        std::vector<u8> block(guard + pixels + guard, kGuard);
        u8* buf = block.data() + guard;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) buf[size_t(y) * stride + x] = u8(randomInt(0, 3) ? 0 : randomInt(0, 255));

        lines.buffer = triangles.buffer = buf;
        lines.width = triangles.width = w;
        lines.height = triangles.height = h;
        lines.rowStride = triangles.rowStride = stride;
        lines.pixelStride = 1;

        const int count = randomInt(1, 24);
        for (int i = 0; i < count; ++i, ++primitives) {
            float v[3][4];
            for (auto& p : v) {
                p[0] = randomCoord(w);
                p[1] = randomCoord(h);
                p[2] = 0;
                p[3] = 1;
            }
            switch (randomInt(0, 5)) {
            case 0: // coincident ends
                lines.drawLine(v[0], v[0]);
                break;
            case 1: // exactly 45 degrees
                v[1][0] = v[0][0] + 7;
                v[1][1] = v[0][1] - 7;
                lines.drawLine(v[0], v[1]);
                break;
            case 2:
            case 3:
                lines.drawLine(v[0], v[1]);
                break;
            default:
                triangles.triangle4f(v[0], v[1], v[2]);
                triangles.triangle4f(v[2], v[1], v[0]);
            }
        }

        bool intact = true;
        for (size_t i = 0; i < guard; ++i) intact &= block[i] == kGuard && block[guard + pixels + i] == kGuard;
        for (int y = 0; y + 1 < h; ++y)
            for (int x = w; x < stride; ++x) intact &= buf[size_t(y) * stride + x] == kGuard;
        if (!intact) {
            std::fprintf(stderr, "write outside a %dx%d buffer (row stride %d) in round %d\n", w, h, stride, round);
            return EXIT_FAILURE;
        }
    }
    std::printf("%ld primitives drawn, no write outside the buffers\n", primitives);
    return EXIT_SUCCESS;
}
