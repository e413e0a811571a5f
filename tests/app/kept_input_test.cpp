// Input kept while earlier work is under way: in order, clears merged, and
// bounded.
#include <gtest/gtest.h>

#include <string>

#include "KeptInput.h"

namespace {

Stroke samples(std::size_t n, float x = 0)
{
    return Stroke(n, sample_t{x, 0, 1, 0, 0, 0, 0, true});
}

TEST(KeptInput, ComesBackInTheOrderKeptWithClearsInARowAsOne)
{
    KeptInput kept;
    EXPECT_TRUE(kept.keepStroke(samples(4, 1)));
    kept.keepClear();
    kept.keepClear();
    EXPECT_TRUE(kept.keepStroke(samples(5, 2)));
    EXPECT_TRUE(kept.keepStroke(samples(6, 3)));
    kept.keepClear();
    EXPECT_EQ(kept.samples(), 15u);
    const struct {
        bool clear;
        float x;
        std::size_t left;  // samples kept after it is taken
    } order[] = {{false, 1, 11}, {true, 0, 11}, {false, 2, 6}, {false, 3, 0}, {true, 0, 0}};
    for (const auto& o : order) {
        ASSERT_FALSE(kept.empty());
        const KeptInput::Entry e = kept.take();
        EXPECT_EQ(e.clear, o.clear);
        if (!o.clear) {
            ASSERT_FALSE(e.stroke.empty());
            EXPECT_EQ(e.stroke[0].x, o.x);
        }
        EXPECT_EQ(kept.samples(), o.left);
    }
    EXPECT_TRUE(kept.empty());
}

TEST(KeptInput, AClearAskedForEarlierGoesBeforeWhatCameAfterIt)
{
    // Entries as letters, s a stroke and c a clear: a clear kept before
    // entry `index`; next to a clear it adds nothing.
    const struct {
        const char* before;
        std::size_t index;
        const char* after;
    } cases[] = {
        {"ss", 0, "css"}, {"ss", 1, "scs"},  {"ss", 2, "ssc"},  {"", 0, "c"},
        {"scs", 1, "scs"}, {"scs", 2, "scs"}, {"scs", 3, "scsc"}, {"scs", 0, "cscs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " before " << c.index);
        KeptInput kept;
        for (const char* e = c.before; *e; ++e) {
            if (*e == 'c')
                kept.keepClear();
            else
                kept.keepStroke(samples(4));
        }
        kept.keepClearBefore(c.index);
        std::string after;
        for (const KeptInput::Entry& e : kept.entries())
            after += e.clear ? 'c' : 's';
        EXPECT_EQ(after, c.after);
    }
}

TEST(KeptInput, AStrokePastTheBoundIsNotKept)
{
    KeptInput kept;
    EXPECT_TRUE(kept.keepStroke(samples(KeptInput::kMaxSamples - 3)));
    EXPECT_FALSE(kept.keepStroke(samples(4)));
    EXPECT_EQ(kept.entries().size(), 1u);
    EXPECT_TRUE(kept.keepStroke(samples(3)));  // just fits
    kept.take();
    EXPECT_TRUE(kept.keepStroke(samples(4)));
    EXPECT_EQ(kept.samples(), 7u);
}

}  // namespace
