// A deliberately plain line-fit anchor search, used to check the fast one in
// trajectoryModification and to measure against it: every straight-line fit
// is computed from the points themselves, and the best split of every
// interval s..e is found from the best splits of its sub-intervals (cubic
// time, square tables).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace anchorReference {

using pointList = std::vector<std::pair<double, double>>;

// Mean squared distance of points first..last from their total-least-squares
// line through the normal angle theta.
inline double lineFit(const pointList& p, int first, int last)
{
    const int m = last - first + 1;
    double mx = 0, my = 0, mxy = 0;
    for (int i = first; i <= last; ++i) {
        mx += p[i].first;
        my += p[i].second;
        mxy += p[i].first * p[i].second;
    }
    mx /= m;
    my /= m;
    mxy /= m;
    double varX = 0, varY = 0;
    for (int i = first; i <= last; ++i) {
        varX += (p[i].first - mx) * (p[i].first - mx);
        varY += (p[i].second - my) * (p[i].second - my);
    }
    varX /= m;
    varY /= m;
    const double cov = mxy - mx * my;
    if (cov == 0)
        return std::min(varX, varY);
    const double a = varY - varX;
    const double theta = std::atan((a - std::sqrt(a * a + 4 * cov * cov)) / (2 * cov));
    const double s = std::sin(theta), c = std::cos(theta);
    return varY * s * s + cov * std::sin(2 * theta) + varX * c * c;
}

inline void markSplits(int s, int e, const std::vector<std::vector<int>>& walk,
                       std::vector<int>& flags)
{
    if (e > s + 1)
        while (walk[s][e] != -1) {
            const int k = walk[s][e];
            markSplits(s, k, walk, flags);
            s = k;
        }
    flags[s] = 1;
    flags[e] = 1;
}

// Interior break points of the best split of `pos` into straight pieces.
inline std::vector<int> anchors(const pointList& pos, double penalty)
{
    const int m = static_cast<int>(pos.size());
    std::vector<int> result;
    if (m <= 2)
        return result;
    std::vector<std::vector<double>> cost(m, std::vector<double>(m, 0.0));
    std::vector<std::vector<int>> walk(m, std::vector<int>(m, -1));
    for (int s = 0; s + 1 < m; ++s)
        cost[s][s + 1] = penalty;
    for (int length = 2; length < m; ++length)
        for (int s = 0; s + length < m; ++s) {
            const int e = s + length;
            double best = lineFit(pos, s, e) + penalty;
            int split = -1;
            for (int k = s + 1; k < e; ++k) {
                const double c = cost[s][k] + cost[k][e];
                if (c < best) {
                    best = c;
                    split = k;
                }
            }
            cost[s][e] = best;
            walk[s][e] = split;
        }
    std::vector<int> flags(m, 0);
    markSplits(0, m - 1, walk, flags);
    for (int i = 1; i < m - 1; ++i)
        if (flags[i])
            result.push_back(i);
    return result;
}

}  // namespace anchorReference
