/*
 * Bounds the engine strokes that the views paint and "Syn And Draw" synthesises, and words the
 * lines that report each cut or omission. samplesWithinPath measures a stroke's leading path, and
 * cutForView uses it to shorten a single stroke. A SetBudget counts what one run has taken of a
 * set, and setEndNote says where and why that run stops. The remaining functions only compose
 * messages and hold no state.
 */
#include "EngineStrokes.h"

#include <cmath>
#include <cstdio>

// Returns the index of the first sample whose segment pushes the running path past maxPath.
// Samples at x = 0, 3, 6, 9 with maxPath 5 give 3, then 6 at i = 2, so it returns 2 and the first
// two are kept. An empty stroke gives 0, and a single sample gives 1.
std::size_t samplesWithinPath(const Stroke& stroke, double maxPath)
{
    double path = 0;
    for (std::size_t i = 1; i < stroke.size(); ++i) {
        path += std::hypot(double(stroke[i].x) - stroke[i - 1].x, double(stroke[i].y) - stroke[i - 1].y);
        if (!(path <= maxPath))  // NaN too
            return i;
    }
    return stroke.size();
}

std::string cutForView(Stroke& stroke, const char* kind, int index)
{
    const std::size_t kept = samplesWithinPath(stroke, kMaxEngineStrokePath);
    if (kept == stroke.size())
        return {};
    const std::size_t samples = stroke.size();
    // The full path is measured before the resize so the note can give both the original length
    // and the length that is kept.
    const double path = pathLength(stroke);
    stroke.resize(kept);
    char note[320];
    std::snprintf(note, sizeof note,
                  "%s stroke %d is cut: its path is %.0f pixels long, more than the %.0f a view paints of a "
                  "stroke; its first %zu of %zu samples (%.0f pixels) are painted, the rest is left out",
                  kind, index, path, kMaxEngineStrokePath, kept, samples, pathLength(stroke));
    return note;
}

bool SetBudget::take(double path)
{
    // Written as a negated <= so that a NaN path is refused too; the stroke count is tested first.
    if (m_strokes >= kMaxEngineSetStrokes || !(m_path + path <= kMaxEngineSetPath))
        return false;
    ++m_strokes;
    m_path += path;
    return true;
}

std::string setEndNote(const char* run, const char* kind, int index, int count, const SetBudget& budget,
                       double path)
{
    char why[160];
    // When both limits are reached, the stroke count is the reason given.
    if (budget.strokes() >= kMaxEngineSetStrokes)
        std::snprintf(why, sizeof why, "it takes at most %zu strokes of a set", kMaxEngineSetStrokes);
    else
        std::snprintf(why, sizeof why,
                      "with its %.0f pixels the %.0f pixels of path taken would pass the %.0f it takes of a set",
                      path, budget.path(), kMaxEngineSetPath);
    char rest[64];
    // Index 5 of 8 reads "strokes 5-7 are"; the last index, 7 of 8, reads "stroke 7 is".
    if (index + 1 < count)
        std::snprintf(rest, sizeof rest, "strokes %d-%d are", index, count - 1);
    else
        std::snprintf(rest, sizeof rest, "stroke %d is", index);
    char note[400];
    std::snprintf(note, sizeof note, "%s ends at %s stroke %d of %d: %s; %s left out", run, kind, index, count, why,
                  rest);
    return note;
}

std::string leftOutOfSynthesisNote(int index, double path)
{
    char note[320];
    std::snprintf(note, sizeof note,
                  "\"Syn And Draw\" leaves out query stroke %d: its path is %.0f pixels long, more than the %.0f a "
                  "synthesised stroke may have; it is neither synthesised nor painted, and keeps what it held for "
                  "\"Save Results \"",
                  index, path, kMaxEngineStrokePath);
    return note;
}

std::string whyNoQuerySynthesis(int mode, int queries)
{
    // The mode is checked first, so with mode 0 and no queries the mode is the reason returned.
    if (mode == 0)
        return "the synthesis mode is \"none\" (choose \"pose\", \"trajectory\" or \"pose and trajectory\")";
    if (queries <= 0)
        return "no query set is loaded (load one with \"Load Query \")";
    return {};
}
