// The exact neighbour search against a plain full scan (and FLANN's own
// linear scan) on the rows where a kd-tree goes wrong: few columns, exact
// duplicates and ties; and through the engine's interface, the same
// answers whatever rand() did before and however many threads run.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Equal distances in index order, as the exact search orders them.
#define FLANN_FIRST_MATCH
#include <flann/flann.hpp>
#include <gtest/gtest.h>

#include "neighbourSearch.h"
#include "quillmate_fixtures.h"
#include "stylusEnhancement.h"
#include "workerPool.h"

namespace {

const std::string kRealData = QM_SOURCE_DIR "/tests/engine/data/realdata-queries.cyn";

struct knnResult {
    std::vector<size_t> rows;
    std::vector<double> dists;
    bool operator==(const knnResult& o) const { return rows == o.rows && dists == o.dists; }
};

// The k nearest rows of every query by sorting all (distance, row) pairs.
knnResult fullScan(const std::vector<double>& rows, const std::vector<double>& queries, int cols, int k)
{
    const GenDistFunc distance;
    const size_t n = rows.size() / cols, q = queries.size() / cols;
    knnResult r;
    for (size_t i = 0; i < q; ++i) {
        std::vector<std::pair<double, size_t>> all;
        for (size_t l = 0; l < n; ++l)
            all.emplace_back(distance(&rows[l * cols], &queries[i * cols], cols), l);
        std::sort(all.begin(), all.end());
        for (int j = 0; j < k; ++j) {
            r.dists.push_back(all[j].first);
            r.rows.push_back(all[j].second);
        }
    }
    return r;
}

knnResult exactSearch(const std::vector<double>& rows, const std::vector<double>& queries, int cols, int k)
{
    const exactNeighbourIndex index(rows.data(), static_cast<int>(rows.size() / cols), cols);
    const int q = static_cast<int>(queries.size() / cols);
    knnResult r{std::vector<size_t>(static_cast<size_t>(q) * k), std::vector<double>(static_cast<size_t>(q) * k)};
    index.knnSearch(queries.data(), q, k, r.rows.data(), r.dists.data());
    return r;
}

knnResult flannLinearScan(std::vector<double> rows, std::vector<double> queries, int cols, int k)
{
    const size_t n = rows.size() / cols, q = queries.size() / cols;
    flann::Index<GenDistFunc> index(flann::Matrix<double>(rows.data(), n, cols), flann::LinearIndexParams());
    index.buildIndex();
    knnResult r{std::vector<size_t>(q * k), std::vector<double>(q * k)};
    flann::Matrix<size_t> indices(r.rows.data(), q, k);
    flann::Matrix<double> dists(r.dists.data(), q, k);
    index.knnSearch(flann::Matrix<double>(queries.data(), q, cols), indices, dists, k, flann::SearchParams());
    return r;
}

class threadCount {
public:
    explicit threadCount(int n) { workerPool::setThreads(n); }
    ~threadCount() { workerPool::setThreads(0); }
};

// Low-dimensional rows (a kd-tree's bound goes wrong there), integer rows
// full of equal distances, rows copied many times, and column counts that
// are not a multiple of four; row counts that do not fill the last tile.
TEST(ExactSearch, EqualsAFullScanBitForBit)
{
    enum kind { Gaussian, Integers, Copies };
    struct searchCase {
        kind rows;
        int numRows, cols, numQueries, k;
    };
    const std::vector<searchCase> cases = {
        {Gaussian, 500, 2, 60, 100},  {Gaussian, 777, 3, 40, 100}, {Gaussian, 300, 5, 40, 17},
        {Gaussian, 257, 8, 40, 100},  {Gaussian, 1001, 32, 50, 100}, {Gaussian, 100, 33, 20, 100},
        {Integers, 400, 2, 50, 100},  {Integers, 333, 4, 50, 100}, {Integers, 129, 7, 30, 129},
        {Copies, 250, 3, 40, 98},     {Copies, 96, 32, 20, 96},    {Gaussian, 1, 6, 3, 1},
    };
    std::mt19937 rng(42);
    std::normal_distribution<double> gaussian;
    std::uniform_int_distribution<int> small(-2, 2);
    for (const searchCase& c : cases) {
        const std::string name = "kind " + std::to_string(c.rows) + ", " + std::to_string(c.numRows) +
                                 " rows of " + std::to_string(c.cols) + ", k " + std::to_string(c.k);
        auto value = [&] { return c.rows == Gaussian ? gaussian(rng) : double(small(rng)); };
        std::vector<double> rows, queries;
        if (c.rows == Copies) {
            // Eight distinct rows, each repeated: every distance is shared.
            std::vector<double> distinct(8 * c.cols);
            for (double& v : distinct)
                v = value();
            for (int r = 0; r < c.numRows; ++r)
                rows.insert(rows.end(), distinct.begin() + (r % 8) * c.cols,
                            distinct.begin() + (r % 8 + 1) * c.cols);
        } else {
            for (int i = 0; i < c.numRows * c.cols; ++i)
                rows.push_back(value());
        }
        for (int i = 0; i < c.numQueries * c.cols; ++i)
            queries.push_back(c.rows == Gaussian ? gaussian(rng) : double(small(rng)));
        // Some queries equal to library rows: distance 0, ties with copies.
        std::copy_n(rows.begin(), c.cols, queries.begin());

        const knnResult expected = fullScan(rows, queries, c.cols, c.k);
        EXPECT_TRUE(exactSearch(rows, queries, c.cols, c.k) == expected) << name;
        EXPECT_TRUE(flannLinearScan(rows, queries, c.cols, c.k) == expected) << name;
        for (int threads : {1, 3, 8}) {
            const threadCount t(threads);
            EXPECT_TRUE(exactSearch(rows, queries, c.cols, c.k) == expected) << name << ", threads " << threads;
        }
    }
}

// One stroke through the interface in mode 3 (velocity, trajectory and
// pose: the search, the path search and the solve) with the recordings as
// the library: the result records, bit for bit.
std::vector<float> synthesise(int threads, unsigned randomSeed, int randomCalls)
{
    const threadCount t(threads);
    std::srand(randomSeed);
    for (int i = 0; i < randomCalls; ++i)
        std::rand();
    engine qm;
    std::vector<float> in, out;
    printed([&] {
        qm->loadAnotherLibrary(kRealData.c_str());
        qm->loadQueryLibrary(kRealData.c_str());
    });
    for (int s = 0; s < std::min(3, qm->numQuerysStroke()); ++s) {
        std::vector<float> records;
        qm->queryStroke(s, records);
        // A drawn stroke like the recordings but not in the library.
        for (size_t k = 0; k < records.size(); k += kFloatsPerRecord)
            records[k] += 0.01f * static_cast<float>(s);
        in.insert(in.end(), records.begin(), records.end());
    }
    qm->setMode(3);
    const int n = static_cast<int>(in.size() / kFloatsPerRecord);
    out.assign(in.size(), 0.0f);
    printed([&] { qm->processStroke(in.data(), out.data(), n); });
    return out;
}

TEST(ExactSearch, SynthesisDependsNeitherOnRandOrOnThreads)
{
    const std::vector<float> reference = synthesise(1, 1, 0);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(synthesise(1, 12345, 1000), reference) << "rand() called before indexing";
    EXPECT_EQ(synthesise(8, 1, 0), reference) << "8 threads";
    EXPECT_EQ(synthesise(8, 99, 17), reference) << "8 threads after rand()";
}

}  // namespace
