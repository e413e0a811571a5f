/*
 * Keeps strokes and clears in a deque in arrival order, with a running sample count that take()
 * lowers again; keepClearBefore() inserts mid-queue only where no clear already borders that spot.
 */
#include "KeptInput.h"

#include <utility>

#include "qm_assert.h"

bool KeptInput::keepStroke(Stroke stroke)
{
    // Compared by subtraction so the sum cannot overflow; m_samples therefore never exceeds
    // kMaxSamples.
    if (stroke.size() > kMaxSamples - m_samples)
        return false;
    Entry entry;
    entry.stroke = std::move(stroke);
    m_entries.push_back(std::move(entry));
    m_samples += m_entries.back().stroke.size();
    return true;
}

void KeptInput::keepClearBefore(std::size_t index)
{
    QM_ASSERT(index <= m_entries.size());
    const auto at = m_entries.begin() + std::ptrdiff_t(index);
    if ((at != m_entries.begin() && (at - 1)->clear) || (at != m_entries.end() && at->clear))
        return;
    Entry entry;
    entry.clear = true;
    m_entries.insert(at, std::move(entry));
}

KeptInput::Entry KeptInput::take()
{
    QM_ASSERT(!m_entries.empty());
    Entry entry = std::move(m_entries.front());
    m_entries.pop_front();
    m_samples -= entry.stroke.size();
    return entry;
}
