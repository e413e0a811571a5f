// The output side of the bristle brush. The physics sends a state packet
// after every step; the output is stepped to the caller's drawing times,
// takes packets from the queue as it passes their times and interpolates the
// bristles and the handle pose between the two packets that enclose the
// requested time. Its bristles are what the stamps are made of.
#pragma once

#include "BristleRender.h"
#include "comm.h"
#include "gml.h"
#include "tuftix.h"

#include <string>
#include <utility>
#include <vector>

namespace tuftix_0000000110000 {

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

    // Makes n bristle records of segments[i] segments (a missing entry
    // counts as 0) for bristles of `length` millimetres.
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
    // The bristles and pose at time t between the current and next packets.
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

    // The output's tunable values by name; false for a name it does not
    // know or a value it refuses (the value is then kept).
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
    Renderer* renderer() const { return renderer_; }
    IVectorizer* vectorizer() const { return vectorizer_; }
    const comm::packet_t* currentPacket() const { return current_; }
    const comm::packet_t* nextPacket() const { return next_; }

private:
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
};

} // namespace tuftix_0000000110000
