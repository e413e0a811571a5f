// Builders shared by the matching, path and synthesis tests.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "engine_fixtures.h"
#include "globals.h"
#include "stylusStrokeLibrary.h"

// The role lists the engine fills at start-up with synthesis type 0.
inline void useDefaultRoles()
{
    gKnownList.clear();
    gUnknownList.clear();
    gBothList = {attr::XVelocity, attr::YVelocity};
    gSynList = {attr::Pressure, attr::Rotation, attr::XTilt, attr::YTilt};
}

// Derivation and statistics, as the engine prepares every library.
inline void prepareLibrary(stylusStrokeLibrary& library)
{
    library.deriveRelatedAttributes();
    library.calculateAttributeMeanStdVar(0);
    library.calculatePoseDiff();
}

// A stroke of n samples 0.007 s apart whose velocity wanders smoothly and
// randomly, with a pose that varies too: no two feature rows are equal.
inline stylusStroke* makeWanderingStroke(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<recordedSample> samples;
    double x = 0.5, y = 0.5, vx = 0.3 * u(rng), vy = 0.3 * u(rng);
    for (int i = 0; i < n; ++i) {
        samples.push_back({i * 0.007, x, y, 0.5 + 0.3 * u(rng), 180 + 90 * u(rng), 0.3 * u(rng),
                           0.3 * u(rng)});
        vx += 0.08 * u(rng);
        vy += 0.08 * u(rng);
        x += vx * 0.007;
        y += vy * 0.007;
    }
    return makeStroke(samples);
}

// A straight stroke of n samples 0.007 s apart moving by (dx, dy) per step
// at a constant pressure.
inline stylusStroke* makeStraightStroke(int n, double x0, double y0, double dx, double dy,
                                        double pressure)
{
    std::vector<recordedSample> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back({i * 0.007, x0 + i * dx, y0 + i * dy, pressure, 90.0, 0.1, 0.2});
    return makeStroke(samples);
}

// A query stroke whose samples have the given neighbours and distances,
// one row of ((library stroke, sample), squared distance) per sample.
inline stylusStroke* makeQueryStroke(
    const std::vector<std::vector<std::pair<std::pair<int, int>, double>>>& rows)
{
    auto* stroke = new stylusStroke();
    for (const auto& row : rows) {
        auto* s = new stylusStrokeSample();
        for (const auto& [pair, dist] : row) {
            s->_neighbours.push_back(pair);
            s->_neighbourDists.push_back(dist);
        }
        stroke->addStrokeSample(s);
    }
    return stroke;
}
