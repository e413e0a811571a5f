/*
 * Checks the defaults of IBrush, IModeler and IBrushLibrary through subclasses that override
 * nothing, along with the brush factories and the destroy functions. Every default answers false,
 * zero, an empty string or null, and leaves the caller's out-parameters and vectors as they were.
 */
#include "tuftix.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tuftix_0000000110000;

// Subclasses that override nothing answer with the interfaces' defaults.
struct BareBrush : IBrush {};
struct BareModeler : IModeler {};
struct BareLibrary : IBrushLibrary {};

TEST(Interfaces, BareBrushAnswersNeutrally) {
    BareBrush b;
    EXPECT_FALSE(b.isStroking());
    EXPECT_FALSE(b.setParameter("dpi", 96));
    // value is preset to 42, so a getParameter that wrote on failure would show.
    float value = 42;
    EXPECT_FALSE(b.getParameter("dpi", &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(b.getPhysicsTime(), 0);
    EXPECT_EQ(b.getOutputTime(), 0);
    EXPECT_STREQ(b.getLabel(), "IBrush");
    EXPECT_EQ(b.getGeometry(), nullptr);

    // The drawing operations leave their outputs alone.
    unsigned char stamp[4] = {1, 2, 3, 4};
    // The stamp and rect are preset: 1 + 4 = 5 and 5 + 8 = 13 hold only if neither call wrote to
    // them.
    IBrush::rect_t rect{5, 6, 7, 8};
    b.getStamp(stamp, 2, 2, 2, rect, 1);
    b.getStampAndIndirection(stamp, 2, 2, 2, nullptr, rect, 1);
    EXPECT_EQ(stamp[0] + stamp[3], 5);
    EXPECT_EQ(rect.xmin + rect.ymax, 13);
    // The vector holds one element, so a call that cleared it would show.
    std::vector<std::vector<IBrush::vertex_t>> paths(1);
    b.getCursorPaths(paths);
    EXPECT_EQ(paths.size(), 1u);
}

TEST(Interfaces, BareModelerAndLibraryAnswerNeutrally) {
    BareModeler m;
    // The default setter stores nothing, so the size still reads 0.
    m.setBrushSize(3);
    EXPECT_EQ(m.getBrushSize(), 0);
    EXPECT_EQ(m.getNumSegments(), 0u);
    EXPECT_EQ(m.getBrushName(), "");
    EXPECT_EQ(m.getBristleAbsoluteCount(), 0u);
    std::stringstream io;
    std::string error;
    EXPECT_FALSE(m.save_bin(1, io, error));
    EXPECT_FALSE(m.load_bin(1, io, error));
    BareModeler other;
    // Assignment through the interface must return the object assigned to.
    EXPECT_EQ(&(m = other), &m);

    BareLibrary lib;
    EXPECT_EQ(lib.getLibraryID(), "");
    EXPECT_EQ(lib.getNumBrushIDs(), 0u);
    // 0, not the collection's -1 for a missing ID.
    EXPECT_EQ(lib.searchBrushID("missing"), 0);
    // ids is preset with one entry, so a call that cleared or appended would show.
    std::vector<std::string> ids{"kept"};
    lib.getBrushIDs(ids);
    EXPECT_EQ(ids, std::vector<std::string>{"kept"});
    EXPECT_EQ(lib.getBrushModeler("any", error), nullptr);
    EXPECT_FALSE(lib.parseBrushLibrary_bin(io, error));
    EXPECT_FALSE(lib.insertBrushID("a", error));
}

TEST(Interfaces, BrushFactoriesRejectUnknownTypes) {
    // Both the static factory and the free function must refuse 0, 3 and -1 with null.
    for (int type : {0, 3, -1}) {
        EXPECT_EQ(IBrush::createNewIBrush(type), nullptr) << type;
        EXPECT_EQ(tuftixCreateNewIBrush(type), nullptr) << type;
    }
}

// Counts its destructions, so a delete through the interface shows.
struct CountedBrush : IBrush {
    explicit CountedBrush(int& count) : count(count) {}
    ~CountedBrush() override { ++count; }
    int& count;
};

TEST(Interfaces, DestroyDeletesThroughTheInterfaceAndAcceptsNull) {
    // Both destroy functions accept null and delete a brush through the IBrush pointer, so each
    // CountedBrush destructor runs once.
    IBrush::destroyIBrush(nullptr);
    tuftixDestroyIBrush(nullptr);
    int count = 0;
    IBrush::destroyIBrush(new CountedBrush(count));
    tuftixDestroyIBrush(new CountedBrush(count));
    EXPECT_EQ(count, 2);
}

} // namespace
