// The alternatives to the dynamic programme for taking values from the
// nearest library samples (neighbourHandleType 0, 1, 3, 6 and 7), and the
// debug listing of every query sample's neighbours.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "globals.h"
#include "helpers.h"
#include "stylusEnhancement.h"
#include "stylusStroke.h"
#include "stylusStrokeLibrary.h"

namespace {

constexpr int kPoseAttributes[] = {attr::Pressure, attr::Rotation, attr::XTilt, attr::YTilt};
constexpr int kVelocityAttributes[] = {attr::XVelocity, attr::YVelocity};

// How many of a query sample's neighbours can be used: at most `limit`, and
// only as many as have a distance recorded with them.
int usableNeighbours(const stylusStrokeSample* s, int limit)
{
    const int recorded = static_cast<int>(std::min(s->_neighbours.size(), s->_neighbourDists.size()));
    return std::max(0, std::min(limit, recorded));
}

int usableNeighbours(const stylusStrokeSample* s)
{
    return usableNeighbours(s, intParaValues[ipara::numNearest]);
}

// Samples of library stroke s; 0 for a stroke number outside the library.
int strokeLength(const stylusStrokeLibrary* library, int s)
{
    return s >= 0 && s < library->numStrokes() ? library->stroke(s)->numSamples() : 0;
}

// A stroke that was searched: it has samples and each has neighbours.
bool hasNeighbours(const stylusStroke* stroke)
{
    return stroke->numSamples() > 0 &&
           std::all_of(stroke->_strokeSamples.begin(), stroke->_strokeSamples.end(),
                       [](const stylusStrokeSample* s) { return usableNeighbours(s) > 0; });
}

// The pose handlers need at least one library sample to take a pose from.
bool poseSourceAvailable(const stylusStrokeLibrary* library)
{
    const bool available = std::any_of(library->_strokes.begin(), library->_strokes.end(),
                                       [](const stylusStroke* st) { return st->numSamples() > 0; });
    if (!available)
        std::cerr << "The example library has no samples: the pose is left unchanged" << std::endl;
    return available;
}

}  // namespace

void stylusEnhancement::greedyFindingTransitionPath(stylusStrokeLibrary* library,
                                                    stylusStrokeLibrary* query,
                                                    std::string /*label*/)
{
    greedyPaths(library, query, {0, query->numStrokes()});
}

void stylusEnhancement::greedyPaths(stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                    strokeRange strokes)
{
    const bool analogy = intParaValues[ipara::neighbourHandleType] == 3;
    // Announced once for a set taken a batch at a time.
    if (strokes.first == 0)
        std::cout << "\nGreedily finding transition path using "
                  << (analogy ? "BRUSH ANALOGY" : "CLOSEST") << std::endl;
    std::ofstream unused;
    for (int s = strokes.first; s < strokes.last; ++s) {
        stylusStroke* stroke = query->stroke(s);
        if (!hasNeighbours(stroke)) {
            for (stylusStrokeSample* sample : stroke->_strokeSamples)
                sample->_source = {-1, -1};
            continue;
        }
        // Built last sample first, like the paths of the dynamic programme.
        const int n = stroke->numSamples();
        std::vector<std::pair<int, int>> path(n);
        for (int i = 0; i < n; ++i) {
            stylusStrokeSample* sample = stroke->sample(i);
            sample->_source = analogy ? intelligentSelectionAmongNeighbours(s, i, library, query)
                                      : sample->_neighbours[0];
            path[n - 1 - i] = sample->_source;
        }
        std::vector<int> jumps, lengths;
        identifyJumpingLocationSegmentLength(s, stroke, path, unused, jumps, lengths);
    }
}

std::pair<int, int> stylusEnhancement::intelligentSelectionAmongNeighbours(
    int s, int i, const stylusStrokeLibrary* library, const stylusStrokeLibrary* query) const
{
    const stylusStroke* stroke = query->stroke(s);
    const stylusStrokeSample* sample = stroke->sample(i);
    const int k = usableNeighbours(sample);
    if (k == 0)
        return {-1, -1};
    const std::pair<int, int> nearest = sample->_neighbours[0];
    if (i <= 0)
        return nearest;
    // The source chosen for the previous sample; without a valid one there
    // is nothing to continue.
    const auto [ps, pj] = stroke->sample(i - 1)->_source;
    const int previousLength = strokeLength(library, ps);
    if (pj < 0 || pj >= previousLength)
        return nearest;
    if (nearest == std::make_pair(ps, pj + 1))
        return nearest;

    // A neighbour that continues, repeats or skips one past the previous
    // source wins over the nearest one if its distance is not far above the
    // nearest distance, as measured by the spread of all distances.
    int chosen = 0;
    if (k >= 2) {
        const std::vector<double>& d = sample->_neighbourDists;
        double mean = 0.0;
        for (int m = 0; m < k; ++m)
            mean += d[m];
        mean /= k;
        double variance = 0.0;
        for (int m = 0; m < k; ++m)
            variance += (d[m] - mean) * (d[m] - mean);
        const double threshold = d[0] + 1.5 * std::sqrt(variance / k);
        int continuation = -1, repeat = -1, skip = -1;
        for (int m = 1; m < k; ++m) {
            const auto [ns, nj] = sample->_neighbours[m];
            if (ns != ps)
                continue;
            if (nj == pj + 1)
                continuation = m;
            else if (nj == pj)
                repeat = m;
            else if (nj == pj + 2)
                skip = m;
        }
        for (int candidate : {continuation, repeat, skip}) {
            if (candidate >= 0 && d[candidate] < threshold) {
                chosen = candidate;
                break;
            }
        }
    }
    // The last four samples finish the previous source's library stroke.
    if (i > stroke->numSamples() - 5)
        return pj + 1 < previousLength ? std::make_pair(ps, pj + 1) : std::make_pair(ps, pj);
    return sample->_neighbours[chosen];
}

void stylusEnhancement::greedyAveraging(const stylusStrokeLibrary* library,
                                        stylusStrokeLibrary* query, int kind) const
{
    averagePaths(library, query, {0, query->numStrokes()}, kind);
}

void stylusEnhancement::averagePaths(const stylusStrokeLibrary* library, stylusStrokeLibrary* query,
                                     strokeRange strokes, int kind) const
{
    // Announced once for a set taken a batch at a time.
    if (strokes.first == 0)
        std::cout << "\nGreedyAveraging" << std::endl;
    const int k = intParaValues[ipara::numNearest];
    for (int s = strokes.first; s < strokes.last; ++s) {
        for (stylusStrokeSample* sample : query->stroke(s)->_strokeSamples) {
            sample->_source = {-1, -1};
            if (kind == 0 || kind == 2)
                for (int a : kVelocityAttributes)
                    sample->_result[a] = weightedAverageOnKNNResults(a, sample, library, k);
            if (kind == 1 || kind == 2)
                for (int a : kPoseAttributes)
                    sample->_result[a] = weightedAverageOnKNNResults(a, sample, library, k);
        }
    }
}

double stylusEnhancement::weightedAverageOnKNNResults(int a, const stylusStrokeSample* sample,
                                                      const stylusStrokeLibrary* library,
                                                      int k) const
{
    const int n = usableNeighbours(sample, k);
    if (n == 0)
        return sample->_result[a];
    auto weight = [&](int m) { return weightFunction(std::max(sample->_neighbourDists[m], 1e-5)); };
    double total = 0.0;
    for (int m = 0; m < n; ++m)
        total += weight(m);
    auto value = [&](int m) {
        const auto [s, j] = sample->_neighbours[m];
        return closestOnKNNResults(s, j, a, library);
    };

    if (a != attr::Rotation) {
        double average = 0.0;
        for (int m = 0; m < n; ++m)
            average += weight(m) / total * value(m);
        return average;
    }
    // Angles are averaged as unit vectors, so that 350 and 10 meet at 0.
    // The weighted sum is shorter than 1 unless all angles agree; it is
    // scaled back to unit length before it is turned into an angle. A sum
    // too short to have a direction (opposite angles of equal weight) is
    // kept as it is.
    const synthesisHelper& h = synthesisHelper::_instance;
    double sumCos = 0.0, sumSin = 0.0;
    for (int m = 0; m < n; ++m) {
        double c, s;
        h.rotationAngle2Vector(value(m), c, s);
        sumCos += weight(m) / total * c;
        sumSin += weight(m) / total * s;
    }
    h.normalizeVector(sumCos, sumSin);
    return h.rotationVector2Angle(sumCos, sumSin);
}

void stylusEnhancement::takeNaivePose(const stylusStrokeLibrary* library,
                                      stylusStrokeLibrary* query) const
{
    if (!poseSourceAvailable(library))
        return;
    for (stylusStroke* stroke : query->_strokes)
        for (stylusStrokeSample* sample : stroke->_strokeSamples)
            for (int a : kPoseAttributes)
                sample->_result[a] = library->_mean[a];
}

void stylusEnhancement::takePoseFromRandomSample(const stylusStrokeLibrary* library,
                                                 stylusStrokeLibrary* query) const
{
    if (!poseSourceAvailable(library))
        return;
    // Strokes are drawn among those with samples; when every stroke has
    // some, that is plainly rand() modulo the number of strokes.
    std::vector<const stylusStroke*> strokes;
    for (const stylusStroke* st : library->_strokes)
        if (st->numSamples() > 0)
            strokes.push_back(st);
    const int numStrokes = static_cast<int>(strokes.size());
    for (stylusStroke* stroke : query->_strokes) {
        for (stylusStrokeSample* sample : stroke->_strokeSamples) {
            const stylusStroke* from = strokes[std::rand() % numStrokes];
            const stylusStrokeSample* source = from->sample(std::rand() % from->numSamples());
            for (int a : kPoseAttributes)
                sample->_result[a] = source->_input[a];
        }
    }
}

void stylusEnhancement::writeNeighbourData(const stylusStrokeLibrary* library,
                                           const stylusStrokeLibrary* query) const
{
    const std::string path = std::string(gDebugFolder) + "neighbour.txt";
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        std::cout << "Cannot open " << path << " for write" << std::endl;
        return;
    }
    // "(stroke, sample, samples in that library stroke"
    auto librarySample = [&](std::pair<int, int> p) {
        out << '(' << std::setw(5) << p.first << ", " << std::setw(3) << p.second << ", "
            << std::setw(3) << strokeLength(library, p.first);
    };
    for (int s = 0; s < query->numStrokes(); ++s) {
        const stylusStroke* stroke = query->stroke(s);
        out << "stroke " << s << '\n';
        for (int i = 0; i < stroke->numSamples(); ++i) {
            const stylusStrokeSample* sample = stroke->sample(i);
            out << std::setw(5) << i << "      ";
            librarySample(sample->_source);
            out << ")   ";
            for (int m = 0; m < usableNeighbours(sample, 10); ++m) {
                librarySample(sample->_neighbours[m]);
                out << ", " << std::setw(9) << sample->_neighbourDists[m] << ")   ";
            }
            out << '\n';
        }
    }
    out.close();
    if (!out)
        std::cerr << "Writing the file " << path << " failed; it is incomplete" << std::endl;
}

double stylusEnhancement::weightFunction(double d) const
{
    const double w = 1.0 / (d + 1e-5);
    return w * w;
}

double stylusEnhancement::closestOnKNNResults(int s, int j, int a,
                                              const stylusStrokeLibrary* library) const
{
    return library->stroke(s)->sample(j)->_result[a];
}
