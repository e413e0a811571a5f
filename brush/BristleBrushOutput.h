// The output side of the bristle brush. The physics sends a state packet
// after every step; the output is stepped to the caller's drawing times,
// takes packets from the queue as it passes their times and interpolates the
// bristles and the handle pose between the two packets that enclose the
// requested time. Its bristles are what the stamps are made of.
#pragma once

#include "BristleRender.h"
#include "comm.h"
#include "gml.h"
#include "rasterizers.h"
#include "tuftix.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tuftix_0000000110000 {

// The offset, in pixels, added to each component of the first end of a
// stamped line whose ends coincide, so the line still leaves a faint mark:
// rand() x 9.3132255e-12 - 0.01, within [-0.01, 0.01). Tests may install
// their own source; null restores the default.
using StampJitterSource = float (*)();
void setStampJitterSource(StampJitterSource source);
float stampJitter();

// Grows rect to take in vertex v (x, y), clamped to the pixel range of
// limits: xmin and ymin from 0, xmax up to limits.xmax - 1, ymax up to
// limits.ymax - 1.
void updateBounds(IBrush::rect_t& rect, const float* v, const IBrush::rect_t& limits);

class BristleBrushOutput {
public:
    // Bristles whose thickness is at most this many pixels are stamped as
    // lines, thicker ones as quads.
    static constexpr float BRISTLE_THICKNESS_LINE_THRESHOLD = 1.0f;

    using Vertex = gml::Vector<4, float, 0>;
    using Rotation = gml::Rotation<float, 0>;

    // The output reads packets from `channel`, which it does not own.
    explicit BristleBrushOutput(comm::channel_t* channel);
    ~BristleBrushOutput();
    BristleBrushOutput(const BristleBrushOutput&) = delete;
    BristleBrushOutput& operator=(const BristleBrushOutput&) = delete;

    // Ready for the first stroke: no packet taken, output time 0.
    void init();
    bool initialised() const { return initialised_; }

    // Makes n bristle records of segments[i] segments (a missing entry, or
    // one below 1, counts as 1) for bristles of `length` millimetres.
    void create(int n, const std::vector<int>& segments, float length);
    // Releases every bristle record.
    void destroy();

    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    void setVectorizer(IVectorizer* v);

    // Ends the stroke being output without reaching its finishing packet:
    // the output waits for the next stroke's first packet.
    void abandonStroke();

    // Advances the output to time t.
    void stepOutput(float t);
    // The same, then moves the interpolated bristles rigidly to the handle
    // pose (x, y, z) and rotation q (normalised here) when a renderer or a
    // vectorizer is installed. A pose that is not finite, or a rotation of
    // zero length, keeps the interpolated one.
    void stepOutput(float t, float x, float y, float z, float qx, float qy, float qz, float qw);
    float getOutputTime() const { return outputTime_; }
    // 0 waiting for the first packet of a stroke; otherwise the state of the
    // last packet reached.
    int outputState() const { return outputState_; }

    // The bristles become packet p's (bristles and vertices beyond either
    // side's count are skipped), with its pose and time.
    void setToPacket(const comm::packet_t* p);
    // The bristles and pose at time t on the line from the current to the
    // next packet (a time outside them extrapolates). Packets whose times
    // give no positive finite span give the next packet.
    void interpFromPackets(float t);
    // Moves the bristles rigidly from the output pose to (pos, rot), which
    // becomes the output pose.
    void transformPose(const Vertex& pos, const Rotation& rot);
    // The bristles' contact with the deposit band, told to the vectorizer.
    void vectorizeGeometry();
    // Every bristle lifted, told to the vectorizer.
    void vectorizeFinish();
    // Draws through the renderer the area every bristle swept during the
    // last output step, in pixels across the paper and threshold units in
    // height.
    void renderSweptGeometry();
    // Moves on to the next queued packet; false when there is none.
    bool getNextPacket();

    // Paint load textures are not simulated: these do nothing.
    void initLoadTex() {}
    void fillLoadTex(bool) {}
    void dryLoadTex() {}
    void pickupLoadTex() {}

    // Stamps the current bristles into the 8-bit buffer buf (w x h pixels,
    // row y at byte offset y x stride, coverage saturating at 255), centred
    // on the pen point of the output pose, at `scale` pixels per pixel of
    // the paper's resolution. Only what lies no higher than the deposit
    // threshold above the paper is stamped: as anti-aliased lines when
    // bristles are at most a pixel thick, as filled quads otherwise. rect
    // becomes the inclusive bounds of the stamped vertices (the empty
    // rectangle when nothing was stamped). A stamp smaller than 5 x 5, a
    // stride below w or a scale below 1 stamps nothing.
    // With a null buffer the same lines or quads are drawn through the
    // renderer in world millimetres instead (nothing without a renderer);
    // w, h, stride, scale and rect are then not used.
    void getStamp(u8* buf, int w, int h, int stride, IBrush::rect_t& rect, int scale) const;
    // Throws "getStampAndIndirection is disabled!" when both buf and
    // indirection are given; otherwise does nothing.
    void getStampAndIndirection(u8* buf, int w, int h, int stride, float* indirection, IBrush::rect_t& rect,
                                int scale) const;
    // Stamps the bristles and pose of `packet` like getStamp at scale 1,
    // but every part of every bristle, whatever its height.
    void getCursorStamp(comm::packet_t& packet, u8* buf, int w, int h, int stride, IBrush::rect_t& rect) const;
    // One closed outline per bristle of `packet`, in world millimetres: the
    // ribbon of its quads down one side from the root and back up the other.
    void getCursorPaths(comm::packet_t& packet, std::vector<std::vector<IBrush::vertex_t>>& paths);

    // Appends the lines or quads of every bristle, in bristle order: of the
    // current vertices, or of the packet's polylines.
    void getBristleLines(std::vector<Vertex>& out) const;
    void getBristleLines(const comm::packet_t& packet, std::vector<Vertex>& out) const;
    void getBristleQuads(std::vector<Vertex>& out) const;
    void getBristleQuads(const comm::packet_t& packet, std::vector<Vertex>& out) const;

    // Whether bristles are stamped as quads: thicker than a pixel.
    bool stampsQuads() const { return bristleThickness_ / mmPerPixel_ > BRISTLE_THICKNESS_LINE_THRESHOLD; }

    // The output's tunable values by name; the answer is whether the name is
    // known. A value that is not finite, a "deposit_threshold" <= 0 and a
    // "dpi" <= 0 are ignored: the old value is kept.
    bool setParameter(const std::string& name, float value);
    bool getParameter(const std::string& name, float* value) const;

    // Values the stamps and drawings read.
    int bristleCount() const { return count_; }
    const std::vector<BristleRender*>& bristles() const { return bristles_; }
    const Vertex& pos() const { return pos_; }
    const Rotation& rot() const { return rot_; }
    float bristleLength() const { return bristleLength_; }
    float bristleThickness() const { return bristleThickness_; }
    float depositThreshold() const { return depositThreshold_; }
    float millimetresPerPixel() const { return mmPerPixel_; }
    float loadTextureScale() const { return loadTex_[0].scale; }
    int loadTextureWidth() const { return loadTex_[0].width; }
    Renderer* renderer() const { return renderer_; }
    IVectorizer* vectorizer() const { return vectorizer_; }
    const comm::packet_t* currentPacket() const { return current_; }
    const comm::packet_t* nextPacket() const { return next_; }

private:
    using LineRasterizer = AALineRasterizer<AALStampShader, Vertex>;
    using QuadRasterizer = FastRasterizer<FRStampShader, Vertex>;

    // The buffer path of a stamp: the rasteriser's geometry list holds the
    // world-millimetre lines or quads; they are projected round the pen point
    // under the handle pose (pos, rot), clipped at the deposit threshold when
    // clip is set, and drawn. rect gets the bounds of what was drawn.
    void commonGetStampLines(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h, int stride,
                             IBrush::rect_t& rect, int scale, bool clip, LineRasterizer& r) const;
    void commonGetStampQuads(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h, int stride,
                             IBrush::rect_t& rect, int scale, bool clip, QuadRasterizer& r) const;
    // Sets r up for the buffer and leaves the projected (with clip, clipped)
    // primitives in its geometry list; false when nothing can be drawn, with
    // rect empty, or, when there is no buffer, rect as the caller passed it.
    template <class Raster>
    bool prepareStamp(const Vertex& pos, const Rotation& rot, u8* buf, int w, int h, int stride,
                      IBrush::rect_t& rect, int scale, bool clip, Raster& r) const;
    // Projects `in` into stamp pixels round the pen point of (pos, rot), with
    // depth -z / threshold (the paper 0, the threshold -1). False when the
    // projection is undefined (a pose that is not finite, a scale so large
    // that the stamp's extent vanishes).
    bool transformVertsToStampCoords(int w, int h, int scale, const Vertex& pos, const Rotation& rot,
                                     const std::vector<Vertex>& in, std::vector<Vertex>& out) const;
    // Draws lines (mode 1) or quads (mode 7) through the renderer.
    void commonRenderStamp(const std::vector<Vertex>& list, bool quads) const;
    // How many vertices the lines or quads of a polyline of n vertices take.
    static std::size_t vertexRoom(std::size_t n, bool quads) { return quads ? 4 * n : n > 1 ? 2 * (n - 1) : 0; }

    // The main step: reposes the bristles to (pos, rot) when repose is set.
    void step(float t, bool repose, const Vertex& pos, const Rotation& rot);
    // Both packet buffers back to "no packet", output time 0, state 0.
    void resetPackets();
    void swapPackets() { std::swap(current_, next_); }
    // The plain float and switch values by name; null for any other name.
    float* floatValue(const std::string& name);
    bool* switchValue(const std::string& name);

    bool initialised_ = false;
    std::vector<BristleRender*> bristles_;
    int count_ = 0;
    IVectorizer* vectorizer_ = nullptr;
    Renderer* renderer_ = nullptr;

    float outputTime_ = 0;
    Vertex pos_{0, 0, 0, 1};
    Rotation rot_;
    float bristleLength_ = 0;

    // Tunable values.
    float mmPerPixel_ = 25.4f / 72.f;
    float depositThreshold_ = 2.5f;
    float bristleThickness_ = 1.f;
    bool autoRefill_ = true;
    float pickupRate_ = 0.5f;
    float dryingRate_ = 1.f;
    bool drawExtraPixel_ = false;
    bool sliceSweeps_ = false;
    bool nonuniformColor_ = true;
    float flow_ = 1.f;
    float opacity_ = 1.f;
    float color0_[4] = {1, 0, 0, 1};
    float color1_[4] = {0, 0, 1, 1};
    int depositMode_ = 0;

    struct LoadTexture {
        float scale;
        int width, height;
    };
    LoadTexture loadTex_[2] = {{1.0f, 128, 128}, {1.0f, 128, 128}};

    comm::channel_t* channel_;
    comm::packet_t packetA_, packetB_;
    comm::packet_t* current_ = nullptr;
    comm::packet_t* next_ = nullptr;
    int outputState_ = 0;

    // Made on first use and kept, so their vertex lists are reused.
    mutable std::unique_ptr<LineRasterizer> stampLines_, cursorLines_;
    mutable std::unique_ptr<QuadRasterizer> stampQuads_, cursorQuads_;
    // The renderer path's list, kept for the same reason.
    mutable std::vector<Vertex> renderList_;
};

} // namespace tuftix_0000000110000
