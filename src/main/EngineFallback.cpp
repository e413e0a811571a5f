// A stand-in synthesis engine for builds without the engine facade: it has
// no libraries and hands every stroke back unchanged, which is what the real
// engine does while its example library is empty.
#include "EngineInterface.h"

#if QM_ENGINE_FALLBACK
#include <algorithm>

namespace {

class PassThroughEngine : public IQuillmate {
public:
    void init(const char*) override {}
    bool setMode(int) override { return true; }
    void processStroke(const float* in, float* out, int numSamples) override
    {
        if (numSamples > 0)
            std::copy(in, in + 7 * numSamples, out);
    }
    void startStroke() override {}
    void addInputSample(const float*) override {}
    void finishStroke() override {}
    int getNumInputSamples() override { return 0; }
    int getNumOutputSamples() override { return 0; }
    void getOutputSample(int, float*) override {}
    void libraryStroke(int, std::vector<float>&) override {}
    void queryStroke(int, std::vector<float>&) override {}
    void queryStrokeSegments(int, std::vector<std::vector<float>>&) override {}
    int numLibraryStroke() const override { return 0; }
    int numOriginalLibraryStroke() const override { return 0; }
    int numQuerysStroke() const override { return 0; }
    void loadAnotherLibrary(const char*) override {}
    void loadQueryLibrary(const char*) override {}
    void enableOnlineSynthesis(bool) override {}
    void SaveSynthesisResults() override {}
    void CopySynthesisResults(int) override {}
    void performSynthesis(bool) override {}
};

}  // namespace

IQuillmate* IQuillmate::createQuillmate() { return new PassThroughEngine; }

void IQuillmate::destroyQuillmate(IQuillmate* engine) { delete engine; }
#endif
