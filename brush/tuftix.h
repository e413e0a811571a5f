// The bristle brush engine's outward face: the brush, shape definition and
// collection interfaces, the drawing sink the caller implements, and the
// factories. Every IBrush, IModeler and IBrushLibrary operation has a default
// body that does nothing and answers a neutral value, so an implementation
// overrides only what it supports; Renderer and IVectorizer are abstract.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

namespace comm {
struct packet_t;
}

class IModeler;
class Renderer;
class IVectorizer;

class IBrush {
public:
    // One vertex of a bristle polyline, millimetres; w is carried along.
    struct vertex_t {
        float x, y, z, w;
    };
    // Inclusive pixel bounds of what a stamp touched, clamped to the stamp.
    struct rect_t {
        int xmin, xmax, ymin, ymax;
    };

    virtual ~IBrush() {}

    virtual void init() {}
    virtual void setRenderer(Renderer*) {}
    virtual void setVectorizer(IVectorizer*) {}
    virtual void setBrushShape(IModeler*) {}
    virtual const char* getLabel() const { return "IBrush"; }
    virtual void getBrushPose(float&, float&, float&, float&, float&, float&, float&) {}
    virtual void getBrushPoseUnshifted(float&, float&, float&, float&, float&, float&, float&) {}
    virtual void startStroke() {}
    virtual void finishStroke() {}
    virtual bool isStroking() { return false; }
    virtual void stepPhysics(float) {}
    virtual void stepOutput(float) {}
    virtual void stepOutput(float, float, float, float, float, float, float, float) {}
    virtual float getPhysicsTime() const { return 0; }
    virtual float getOutputTime() const { return 0; }
    virtual void setBrush(float, float, float, float, float, float, float) {}
    virtual void moveBrush(float, float, float, float, float, float, float) {}
    virtual void getStamp(unsigned char*, int, int, int, rect_t&, int) {}
    virtual void getStampAndIndirection(unsigned char*, int, int, int, float*, rect_t&, int) {}
    virtual void getCursorStamp(unsigned char*, int, int, int, rect_t&) {}
    virtual bool setParameter(const char*, float) { return false; }
    virtual bool getParameter(const char*, float*) { return false; }
    virtual const comm::packet_t* getGeometry() const { return nullptr; }
    virtual void getCursorPaths(std::vector<std::vector<vertex_t>>&) {}

    // Types 1 and 2 give the bristle brush; any other type gives null.
    static IBrush* createNewIBrush(int type);
    static void destroyIBrush(IBrush* brush);
};

class IModeler {
public:
    virtual ~IModeler() {}

    virtual IModeler& operator=(const IModeler&) { return *this; }
    virtual void setMaxBristleCount(unsigned int) {}
    virtual void setNumSegments(unsigned int) {}
    virtual void setBrushName(std::string) {}
    virtual void setBrushIndex(int) {}
    virtual void setBrushSize(float) {}
    virtual void setBristleLength(float) {}
    virtual void setBristleDensity(float) {}
    virtual void setBristleThickness(float) {}
    virtual void setBristleStiffness(float) {}
    virtual void setBristleClumping(float) {}
    virtual unsigned int getMaxBristleCount() const { return 0; }
    virtual unsigned int getNumSegments() const { return 0; }
    virtual std::string getBrushName() const { return std::string(); }
    virtual int getBrushIndex() const { return 0; }
    virtual void getBrushIcon(unsigned int&, unsigned int&, unsigned int&, std::vector<unsigned char>&) const {}
    virtual float getBrushSize() const { return 0; }
    virtual float getBristleLength() const { return 0; }
    virtual float getBristleDensity() const { return 0; }
    virtual float getBristleThickness() const { return 0; }
    virtual float getBristleStiffness() const { return 0; }
    virtual float getBristleClumping() const { return 0; }
    virtual float getBristlePoseStrength() const { return 0; }
    virtual float getBristleAbsoluteLength() { return 0; }
    virtual float getBristleAbsoluteThickness() { return 0; }
    virtual unsigned getBristleAbsoluteCount() { return 0; }
    virtual void getBristleAbsolutePositions(unsigned int, std::vector<IBrush::vertex_t>&) {}
    virtual void getBristleAbsolutePositions(std::vector<std::vector<IBrush::vertex_t>>&) {}
    virtual void setRandomNumberGeneratorSeed(unsigned int) {}
    virtual void setDirty() {}
    virtual bool save_bin(unsigned int, std::ostream&, std::string&) { return false; }
    virtual bool load_bin(unsigned int, std::istream&, std::string&) { return false; }
    virtual void computeShape() {}

protected:
    IModeler() = default;
    IModeler(const IModeler&) = default;
};

class IBrushLibrary {
public:
    virtual ~IBrushLibrary() {}

    virtual void setLibraryID(std::string) {}
    virtual void setLibraryName(std::string) {}
    virtual std::string getLibraryID() { return std::string(); }
    virtual std::string getLibraryName() { return std::string(); }
    virtual size_t getNumBrushIDs() { return 0; }
    virtual void getBrushIDs(std::vector<std::string>&) {}
    virtual std::string getBrushID(size_t) { return std::string(); }
    virtual IModeler* getBrushModeler(std::string, std::string&) { return nullptr; }
    virtual void destroyLibrary() {}
    virtual bool parseBrushLibrary_bin(std::istream&, std::string&) { return false; }
    virtual bool writeBrushLibrary_bin(unsigned int, std::ostream&, std::string&) { return false; }
    virtual int searchBrushID(std::string) { return 0; }
    virtual bool insertBrushID(std::string, std::string&) { return false; }
    virtual bool renameBrushID(std::string, std::string, std::string&) { return false; }
    virtual bool destroyBrushID(std::string, std::string&) { return false; }
    virtual bool save_bin(unsigned int, std::ostream&, std::string&) { return false; }
    virtual bool load_bin(unsigned int, std::istream&, std::string&) { return false; }

    // A new, empty collection "01_UntitledLibrary" named "UntitledLibrary".
    static IBrushLibrary* createNewIBrushLibrary();
    static void destroyIBrushLibrary(IBrushLibrary* library);
};

// Immediate-mode drawing sink the caller implements (mirrors OpenGL's calls).
// The engine uses the modes 1 (separate lines) and 7 (quadrilaterals).
class Renderer {
public:
    virtual ~Renderer() {}
    virtual void Begin(int mode) = 0;
    virtual void End() = 0;
    virtual void Color4fv(const float* rgba) = 0;
    virtual void MultiTexCoord4fv(int unit, const float* coords) = 0;
    virtual void Vertex4fv(const float* xyzw) = 0;
    virtual void LoadMatrixf(const float* m) = 0;
};

// Receiver of the bristles' contact outline; nothing in this program
// implements one. The operations before bristleContact and the one after
// setNumBristles are never called by the engine.
class IVectorizer {
public:
    virtual ~IVectorizer() {}
    virtual void beginVectorization() = 0;
    virtual void endVectorization() = 0;
    virtual void bristleContact(int bristle, float x0, float y0, float x1, float y1) = 0;
    virtual void bristleLift(int bristle, float x, float y) = 0;
    virtual void setNumBristles(int count) = 0;
    virtual void setBristleColor(int bristle, const float* rgba) = 0;
    virtual void setBristleWidth(float thickness) = 0;
};

} // namespace tuftix_0000000110000

// The same factories under plain, unmangled names, for callers that load the
// engine by name.
extern "C" {
tuftix_0000000110000::IBrush* tuftixCreateNewIBrush(int type);
void tuftixDestroyIBrush(tuftix_0000000110000::IBrush* brush);
tuftix_0000000110000::IBrushLibrary* tuftixCreateNewIBrushLibrary();
void tuftixDestroyIBrushLibrary(tuftix_0000000110000::IBrushLibrary* library);
}
