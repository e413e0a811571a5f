// One bristle's record on the output side of the bristle brush: its
// interpolated vertices at the output time, the vertices of the previous
// output step, and what its drawing needs.
#pragma once

#include "gml.h"

#include <vector>

namespace tuftix_0000000110000 {

class BristleBrushOutput;
class Renderer;

// Draws the ribbon a bristle's tip leaves behind, piece by piece, through a
// renderer: each piece joins the last tip to the new one, one width to the
// side, and a wedge closes the joint to the piece before.
class ExtraPixelHelper {
public:
    using Vertex = gml::Vector<4, float, 0>;

    // Ten degrees in radians, used as a bound on dot products: sides are
    // oriented by a reference only when it is this far from square to them.
    static constexpr float DOT_THRESH = 0.17453294f;

    // Emits the piece from the last tip to `tip` (the quad last tip, last
    // tip + f c, tip + W q, tip, with W = width x pixel) and, after the first
    // piece, the joint's wedge. A tip that moved less than a tenth of a pixel
    // draws nothing and leaves the ribbon where it was. Heights are dropped
    // (z = 0). `seg` is the start of the tip's segment: the side vector
    // turns toward it.
    void draw(const Vertex& tip, const Vertex& seg, float width, float pixel, Renderer& r);

    // Flips p so that it agrees with b (p . b >= 0) when |p . b| >= DOT_THRESH;
    // otherwise with the reference when one is given and |p . reference| >=
    // DOT_THRESH; otherwise with (-1, -1, 0, 0).
    static void correctPerpendicular(Vertex& p, const Vertex& b, bool hasReference, const Vertex& reference);

    // Forgets the ribbon: the next piece starts a new one.
    void reset() { started = hasPrevious = false; }

    bool started = false;
    Vertex lastTip{0, 0, 0, 1};
    Vertex lastSegmentStart{0, 0, 0, 1};
    bool hasPrevious = false;
    Vertex lastU{0, 0, 0, 0};
    Vertex lastP{0, 0, 0, 0};
};

class BristleRender {
public:
    using Vertex = gml::Vector<4, float, 0>;

    // Fills the record for bristle `index` of `segments` segments
    // (segments + 1 vertices); a bristle has at least one segment.
    void init(int index, int segments, BristleBrushOutput* owner);

    int index() const { return index_; }
    int segmentCount() const { return segments_; }
    int vertexCount() const { return int(current_.size()); }

    // Vertex i at the output time, and at the previous output step.
    Vertex& position(int i) { return current_[i]; }
    const Vertex& position(int i) const { return current_[i]; }
    Vertex& previous(int i) { return previous_[i]; }
    const Vertex& previous(int i) const { return previous_[i]; }
    const Vertex& fallbackDirection() const { return fallback_; }

    // Appends the lines of polyline p, as vertex pairs (p0, p1), (p1, p2),
    // ...: N - 1 lines for N vertices.
    static void getLines(const std::vector<Vertex>& p, std::vector<Vertex>& out);
    void getLines(std::vector<Vertex>& out) const { getLines(current_, out); }

    // Appends the quads of polyline p, four vertices each, as a ribbon of
    // the owner's bristle thickness in the paper plane: one quad per
    // segment, mitred at the joints, and an end cap square round the tip,
    // N quads for N vertices. Every quad vertex keeps the z and w of the
    // polyline vertex it was made from. The root-to-tip direction orients
    // the ribbon where a segment has no direction of its own; it becomes
    // the record's fallback direction, which stands in when root and tip
    // coincide in the paper plane. A polyline of fewer than two vertices
    // appends nothing.
    void getQuads(const std::vector<Vertex>& p, std::vector<Vertex>& out);
    void getQuads(std::vector<Vertex>& out) { getQuads(current_, out); }

    // The current vertices become the previous ones (before every new
    // interpolated output step).
    void storePose();
    // The stroke ended: the tip ribbon starts afresh.
    void finishStroke() { extraPixel_.reset(); }

    // Where the bristle meets the deposit band of height `threshold` above
    // the paper. Answers whether the tip is below the threshold; tip becomes
    // the tip vertex, and crossing the root when the root is below the
    // threshold, otherwise the point where the polyline first crosses the
    // threshold going from the tip toward the root (left unchanged when it
    // never does). A tip at or above the threshold gives false and both
    // outputs at the tip.
    bool findIntersectionWithThresh(float threshold, Vertex& tip, Vertex& crossing) const;

    // Emits the quads that the bristle's segments swept during the part
    // [slice / slices, (slice + 1) / slices] of the last output step: per
    // segment the sweep vectors on texture unit 1 and the vertex texture
    // coordinates on unit 3; with `extra`, the tip ribbon of that part
    // follows. The caller has opened Begin(7).
    void drawSweep(int slice, int slices, bool extra, Renderer& r);
    // Emits the piece of the tip ribbon for that part of the step, one pixel
    // wide, with the tip's sweep on unit 1 and its texture coordinate on
    // unit 3.
    void drawExtraPixel(int slice, int slices, Renderer& r);
    // Emits the current quads (as getQuads, but oriented by the first
    // segment, with no fallback direction and no end cap), each vertex
    // preceded by its texture coordinate on unit 0. No Begin or End.
    void drawIntoStamp(Renderer& r) const;
    // The part of the bristle below the owner's deposit threshold times the
    // distance its tip travelled in the last output step: 0 when the tip is
    // at or above the threshold, the whole travel when the root is below.
    float findDepositAmount() const;
    // Paint load textures are not simulated: these do nothing.
    void drawIntoLoadTexForDrying() {}
    void drawIntoLoadTexForPickup() {}
    const ExtraPixelHelper& extraPixelHelper() const { return extraPixel_; }

private:
    // The first vertex index i, searching from the tip toward the root, with
    // z_i < a <= z_(i-1), and the fraction t of the way from vertex i to
    // i - 1 where the polyline crosses height a; 0 when there is none.
    int thresholdCrossing(float a, float& t) const;

    BristleBrushOutput* owner_ = nullptr;
    int index_ = 0;
    int segments_ = 0;
    std::vector<Vertex> current_;
    std::vector<Vertex> previous_;
    std::vector<Vertex> texCoords_;
    ExtraPixelHelper extraPixel_;
    // Paper-plane direction used when a bristle's own one degenerates.
    Vertex fallback_{1, 0, 0, 0};
};

} // namespace tuftix_0000000110000
