// What the user did while earlier work was still under way: strokes
// finished and canvas clears asked for (Backspace, "Clear Canvas", the
// views' buttons, "Syn At Once ") while output was still to be painted or
// engine work ran. They are kept in the order they came
// and applied in that order once the work before them is done, so that no
// stroke drawn meanwhile is lost and none is painted before one drawn
// earlier.
#pragma once

#include <cstddef>
#include <deque>

#include "Stroke.h"

class KeptInput {
public:
    // The most samples the kept strokes may hold together (about 8 MB): a
    // stroke that would take them past it is not kept.
    static constexpr std::size_t kMaxSamples = std::size_t(1) << 18;

    struct Entry {
        bool clear = false;  // a canvas clear; else a stroke
        Stroke stroke;
    };

    // Keeps a finished stroke after what is kept; false, keeping nothing,
    // where it would pass kMaxSamples.
    bool keepStroke(Stroke stroke);
    // Keeps a canvas clear after what is kept; one right after another adds
    // nothing.
    void keepClear() { keepClearBefore(m_entries.size()); }
    // Keeps a canvas clear before entry `index` (after them all for
    // entries().size()): one asked for when only the first `index` entries
    // were kept. Next to a clear it adds nothing.
    void keepClearBefore(std::size_t index);
    bool empty() const { return m_entries.empty(); }
    // The samples of the strokes kept.
    std::size_t samples() const { return m_samples; }
    // Removes and returns the oldest entry. Requires !empty().
    Entry take();
    // Oldest first, for drawing the lines of the strokes that wait.
    const std::deque<Entry>& entries() const { return m_entries; }

private:
    std::deque<Entry> m_entries;
    std::size_t m_samples = 0;
};
