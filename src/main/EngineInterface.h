// The synthesis engine as the application sees it: the IQuillmate interface.
//
// When the engine's own header is part of the build it is used as is.
// Otherwise the same interface is declared here, and EngineFallback.cpp
// provides an engine that hands every stroke back unchanged, so that the
// program builds and runs while the engine facade is not there.
#pragma once

#if __has_include("IQuillmate.h")
#include "IQuillmate.h"
#define QM_ENGINE_FALLBACK 0
#else
#define QM_ENGINE_FALLBACK 1
#include <vector>

class IQuillmate {
public:
    virtual ~IQuillmate() {}

    virtual void init(const char* name) = 0;
    virtual bool setMode(int mode) = 0;
    virtual void processStroke(const float* in, float* out, int numSamples) = 0;
    virtual void startStroke() = 0;
    virtual void addInputSample(const float* record) = 0;
    virtual void finishStroke() = 0;
    virtual int getNumInputSamples() = 0;
    virtual int getNumOutputSamples() = 0;
    virtual void getOutputSample(int index, float* record) = 0;
    virtual void libraryStroke(int index, std::vector<float>& records) = 0;
    virtual void queryStroke(int index, std::vector<float>& records) = 0;
    virtual void queryStrokeSegments(int index, std::vector<std::vector<float>>& segments) = 0;
    virtual int numLibraryStroke() const = 0;
    virtual int numOriginalLibraryStroke() const = 0;
    virtual int numQuerysStroke() const = 0;
    virtual void loadAnotherLibrary(const char* name) = 0;
    virtual void loadQueryLibrary(const char* path) = 0;
    virtual void enableOnlineSynthesis(bool on) = 0;
    virtual void SaveSynthesisResults() = 0;
    virtual void CopySynthesisResults(int index) = 0;
    virtual void performSynthesis(bool fromFile) = 0;

    static IQuillmate* createQuillmate();
    static void destroyQuillmate(IQuillmate* engine);
};
#endif
