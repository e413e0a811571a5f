// fuzz-links: tuftix
//
// The brush collection reader (".tfxset") and the steps the program takes
// with what it read: the collection is written back and must read back, the
// shape the program would pick is laid out with the program's settings, and
// a bristle brush built from it paints a short stroke. Any crash, sanitizer
// report, non-finite layout or pose, or a collection that does not read back
// aborts.
#include "BrushLibrary.h"
#include "tuftix.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tuftix_0000000110000;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "tfxset_fuzz: %s\n", what);
        std::abort();
    }
}

bool finite(const IBrush::vertex_t& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The brush steps of one short stroke, as the program drives them: physics
// every 1/60 s along a straight line with the pen tilted a little, output
// to each step's time, and a stamp now and then.
void paintStroke(IModeler& shape)
{
    IBrush* brush = IBrush::createNewIBrush(1);
    check(brush != nullptr, "no bristle brush");
    brush->init();
    brush->setParameter("substeps", 1);
    brush->setParameter("dpi", 72);
    brush->setParameter("simulate", 1);
    brush->setBrushShape(&shape);
    brush->setBrush(0, 0, 0.5f, 0, 0, 0, 1);
    brush->startStroke();
    const int kStamp = 48;
    std::vector<unsigned char> stamp(kStamp * kStamp);
    const float tilt = std::sin(0.1f);
    for (int i = 1; i <= 6; ++i) {
        const float t = float(i) / 60.0f;
        brush->moveBrush(float(i), 0.5f * float(i), 0.3f, tilt, 0, 0, std::cos(0.1f));
        brush->stepPhysics(t);
        brush->stepOutput(t);
        float p[7];
        brush->getBrushPose(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        for (float v : p)
            check(std::isfinite(v), "the brush pose is not finite");
        if (i % 3 == 0) {
            IBrush::rect_t rect;
            brush->getStamp(stamp.data(), kStamp, kStamp, kStamp, rect, 1);
        }
    }
    brush->finishStroke();
    IBrush::destroyIBrush(brush);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    BrushLibrary lib;
    std::string err;
    std::istringstream in(bytes);
    if (!lib.parseBrushLibrary_bin(in, err))
        return 0;

    // What was read is written so that it reads back. (A curve is written
    // as its computed last tip, which may move by a unit in the last place
    // at every round trip, so the bytes need not stay the same.)
    std::ostringstream out;
    check(lib.writeBrushLibrary_bin(1, out, err), "an accepted collection cannot be written");
    BrushLibrary again;
    std::istringstream back(out.str());
    check(again.parseBrushLibrary_bin(back, err), "the collection written back does not read");
    std::ostringstream out2;
    check(again.writeBrushLibrary_bin(1, out2, err) && out2.str().size() == out.str().size(),
          "the collection read back cannot be written again");

    // The program's pick: the sixth shape, or the last of fewer.
    std::vector<std::string> ids;
    lib.getBrushIDs(ids);
    if (ids.empty())
        return 0;
    IModeler* shape = lib.getBrushModeler(ids[std::min<size_t>(5, ids.size() - 1)], err);
    check(shape != nullptr, "a listed ID has no shape");
    shape->setBrushSize(20 / 72.0f * 25.4f);
    shape->setBristleLength(1);
    shape->setBristleDensity(0.1f);
    shape->setBristleThickness(1);
    shape->setBristleStiffness(0.5f);
    shape->setBristleClumping(0.25f);
    shape->setNumSegments(5);
    std::vector<std::vector<IBrush::vertex_t>> lines;
    shape->getBristleAbsolutePositions(lines);
    check(lines.size() == 10, "the layout does not have the bristles asked for");
    for (const auto& line : lines) {
        check(line.size() >= 2, "a bristle without a segment");
        for (const IBrush::vertex_t& v : line)
            check(finite(v), "a bristle vertex is not finite");
    }
    check(std::isfinite(shape->getBristleAbsoluteLength()) && std::isfinite(shape->getBristleAbsoluteThickness()),
          "the bristle length or thickness is not finite");
    paintStroke(*shape);
    return 0;
}
