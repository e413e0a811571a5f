// Builds the program's default brush collection with the brush engine's own
// classes, reads it back and checks that every shape lays out.
//
//   make_brush_collection OUTPUT        writes the collection to OUTPUT
//   make_brush_collection --check FILE  fails unless FILE holds exactly it
//
// The output is deterministic: shapes are drawn from literal curve points and
// plain arithmetic on the map grids, with no trigonometry that could round
// differently between math libraries.
#include "BrushLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

// The application picks the sixth ID in ascending order as its default, so
// IDs carry an ordering prefix and the default round shape is 06.
const char* const kDefaultID = "06_round";

// Relative length at least 77/255: with the application's 5 segments every
// bristle gets floor(5 x 0.302 + 0.5) = 2 segments or more.
constexpr float kMinLength = 77.0f / 255.0f;

struct Shape {
    const char* id;
    const char* name;
    bool radial;
    // Footprint and relative length over the unit square, u along x.
    std::function<bool(float u, float v)> footprint;
    std::function<float(float u, float v)> length;
    // Each profile curve is one segment from the origin to this tip; its
    // angle is the bristles' lean and its length their full length.
    Point2D tips[4];
};

float radius(float u, float v)
{
    return std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
}

bool box(float u, float v, float halfWidth, float halfHeight)
{
    return std::fabs(u - 0.5f) <= halfWidth && std::fabs(v - 0.5f) <= halfHeight;
}

float full(float, float)
{
    return 1;
}

std::vector<Shape> shapes()
{
    return {
        // Four-curve profiles: curves 0 and 1 lean the bristles at x = +0.5
        // and -0.5, curves 2 and 3 at y = +0.5 and -0.5.
        {"01_flat", "Flat", false, [](float u, float v) { return box(u, v, 0.45f, 0.1f); }, full,
         {{2, 0.16f}, {2, -0.16f}, {2, 0}, {2, 0}}},
        {"02_fan", "Fan", false, [](float u, float v) { return box(u, v, 0.47f, 0.06f); }, full,
         {{1.65f, 1.13f}, {1.65f, -1.13f}, {2, 0}, {2, 0}}},
        {"03_filbert", "Filbert", false,
         [](float u, float v) {
             const float x = (u - 0.5f) / 0.45f, y = (v - 0.5f) / 0.14f;
             return x * x + y * y <= 1;
         },
         [](float u, float) {
             const float x = (u - 0.5f) / 0.45f;
             return 1 - 0.45f * x * x; // rounded tip: shorter toward the sides
         },
         {{2, 0.1f}, {2, -0.1f}, {2, 0}, {2, 0}}},
        {"04_angular", "Angular", false, [](float u, float v) { return box(u, v, 0.45f, 0.1f); },
         [](float u, float) { return 0.45f + 0.55f * u; }, // cut at a slant
         {{2, 0.1f}, {2, -0.1f}, {2, 0}, {2, 0}}},
        // Radial profiles: curve 0 alone sets the lean, growing with the
        // distance from the centre (negative angles lean inward).
        {"05_round_blunt", "Round blunt", true, [](float u, float v) { return radius(u, v) <= 0.45f; }, full,
         {{2, -0.04f}, {2, -0.04f}, {2, -0.04f}, {2, -0.04f}}},
        {kDefaultID, "Round", true, nullptr, nullptr, {}},
        {"07_round_pointed", "Round pointed", true, [](float u, float v) { return radius(u, v) <= 0.47f; },
         [](float u, float v) { return 1 - 0.65f * radius(u, v) / 0.47f; },
         {{2, -0.6f}, {2, -0.6f}, {2, -0.6f}, {2, -0.6f}}},
        {"08_splayed", "Splayed", true, [](float u, float v) { return radius(u, v) <= 0.45f; },
         [](float u, float v) {
             // Ragged ends: a fixed hash of the grid position.
             const unsigned h = (unsigned(u * 15 + 0.5f) * 73856093u) ^ (unsigned(v * 15 + 0.5f) * 19349663u);
             return 0.7f + 0.3f * float((h >> 4) & 0xff) / 255.0f;
         },
         {{2, 1.1f}, {2, 1.1f}, {2, 1.1f}, {2, 1.1f}}},
    };
}

// A map whose interior pixel (r, c) takes f at (c, r) / (interior - 1), with
// the border repeating the interior.
Map2D drawMap(uint32_t interior, uint32_t channels, const std::function<unsigned char(float, float)>& f)
{
    Map2D map(interior + 2, interior + 2, channels);
    for (uint32_t r = 0; r < interior; ++r)
        for (uint32_t c = 0; c < interior; ++c) {
            const unsigned char value = f(float(c) / float(interior - 1), float(r) / float(interior - 1));
            for (uint32_t k = 0; k < channels; ++k)
                map.at(r + 1, c + 1, k) = value;
        }
    map.clampBoundary();
    return map;
}

unsigned char toByte(float x)
{
    return static_cast<unsigned char>(std::clamp(x, 0.0f, 1.0f) * 255 + 0.5f);
}

void build(const Shape& s, int index, Modeler& m)
{
    m.setBrushName(s.name);
    m.setBrushIndex(index);
    if (!s.footprint)
        return; // the engine's default shape, unchanged
    auto length = [&](float u, float v) { return std::max(s.length(u, v), kMinLength); };
    Modeler::_Brush& b = m.brushData();
    b.mask = drawMap(64, 1, [&](float u, float v) { return toByte(s.footprint(u, v) ? 1.0f : 0.0f); });
    b.lengthMap = drawMap(16, 1, [&](float u, float v) { return toByte(length(u, v)); });
    // A grey icon: longer bristles darker on a light ground.
    b.icon = drawMap(32, 3, [&](float u, float v) {
        return toByte(s.footprint(u, v) ? 0.8f - 0.6f * length(u, v) : 0.92f);
    });
    b.radial = s.radial;
    for (int k = 0; k < 4; ++k)
        b.curves[k].create({{0, 0}, s.tips[k]});
    m.setDirty();
}

bool fail(const std::string& message)
{
    std::fprintf(stderr, "make_brush_collection: %s\n", message.c_str());
    return false;
}

// Every shape must lay out at the densities the application offers, with
// the expected count and at least 2 segments per bristle.
bool checkLayouts(BrushLibrary& lib)
{
    std::vector<std::string> ids;
    lib.getBrushIDs(ids);
    if (ids.size() < 8 || ids[5] != kDefaultID)
        return fail("the collection must hold at least 8 shapes with " + std::string(kDefaultID) + " sixth");
    std::string err;
    for (const std::string& id : ids) {
        const Modeler* stored = dynamic_cast<Modeler*>(lib.getBrushModeler(id, err));
        if (!stored)
            return fail(err);
        for (float density : {0.01f, 0.1f, 1.0f}) {
            Modeler m(*stored);
            m.setNumSegments(5);
            m.setBristleDensity(density);
            std::vector<std::vector<IBrush::vertex_t>> lines;
            m.getBristleAbsolutePositions(lines);
            const size_t expected = std::max<size_t>(1, size_t(100 * density + 0.5f));
            if (lines.size() != expected)
                return fail(id + ": " + std::to_string(lines.size()) + " bristles instead of "
                            + std::to_string(expected));
            size_t fewest = 99;
            for (const auto& line : lines) {
                fewest = std::min(fewest, line.size() - 1);
                for (const IBrush::vertex_t& v : line)
                    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                        return fail(id + ": a bristle vertex is not finite");
            }
            if (fewest < 2)
                return fail(id + ": a bristle has fewer than 2 segments");
            if (density == 1.0f)
                std::printf("%-18s %3zu bristles, length %.2f mm, thickness %.3f mm, %zu+ segments\n", id.c_str(),
                            lines.size(), double(m.getBristleAbsoluteLength()),
                            double(m.getBristleAbsoluteThickness()), fewest);
        }
    }
    return true;
}

bool makeCollection(std::string& bytes)
{
    BrushLibrary lib;
    lib.setLibraryID("01_QuillmateBristleBrushes");
    lib.setLibraryName("Quillmate bristle brushes");
    std::string err;
    const std::vector<Shape> all = shapes();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!lib.insertBrushID(all[i].id, err))
            return fail(err);
        build(all[i], int(i), *dynamic_cast<Modeler*>(lib.getBrushModeler(all[i].id, err)));
    }
    std::ostringstream out;
    if (!lib.writeBrushLibrary_bin(1, out, err))
        return fail(err);
    bytes = out.str();

    BrushLibrary readBack;
    std::istringstream in(bytes);
    if (!readBack.parseBrushLibrary_bin(in, err))
        return fail(err);
    return checkLayouts(readBack);
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_brush_collection OUTPUT\n"
                             "       make_brush_collection --check FILE\n");
        return 2;
    }
    std::string bytes;
    if (!makeCollection(bytes))
        return 1;
    const char* path = argv[argc - 1];
    if (check) {
        std::ifstream in(path, std::ios::binary);
        const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.is_open()) {
            fail(std::string("cannot open ") + path);
            return 1;
        }
        if (stored != bytes) {
            fail(std::string(path) + " differs from the collection this tool makes; rewrite it with the "
                                     "brush_collection target");
            return 1;
        }
        std::printf("%s is current (%zu bytes)\n", path, bytes.size());
        return 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        fail(std::string("cannot write ") + path);
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", path, bytes.size());
    return 0;
}
