// One bristle's record on the output side of the bristle brush: its
// interpolated vertices at the output time, the vertices of the previous
// output step, and what its drawing needs.
#pragma once

#include "gml.h"

#include <vector>

namespace tuftix_0000000110000 {

class BristleBrushOutput;
class Renderer;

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
    // The stroke ended.
    void finishStroke() {}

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
    // coordinates on unit 3. The caller has opened Begin(7).
    void drawSweep(int slice, int slices, Renderer& r) const;

private:
    BristleBrushOutput* owner_ = nullptr;
    int index_ = 0;
    int segments_ = 0;
    std::vector<Vertex> current_;
    std::vector<Vertex> previous_;
    std::vector<Vertex> texCoords_;
    // Paper-plane direction used when a bristle's own one degenerates.
    Vertex fallback_{1, 0, 0, 0};
};

} // namespace tuftix_0000000110000
