// One instant of a pen stroke: the 23 attributes (indexed by attr::*) twice,
// as input values (as read or recorded, plus the derived ones) and as result
// values (the working copy that synthesis overwrites and hands out), and what
// matching and path search attach to the sample.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"

using attributeArray = std::array<double, kNumAttributes>;

class stylusStrokeSample {
public:
    // All attributes 0 except Stage, which is 1.
    stylusStrokeSample();
    // Copies both arrays, the labels, _source and _segmentID, and the
    // neighbours pair by pair as far as there are distances for them.
    stylusStrokeSample(const stylusStrokeSample& other);
    stylusStrokeSample& operator=(const stylusStrokeSample& other);
    ~stylusStrokeSample() = default;

    // Writes `value` into both the input and the result value of `attribute`.
    void setBoth(int attribute, double value)
    {
        _input[attribute] = value;
        _result[attribute] = value;
    }

    attributeArray _input;
    attributeArray _result;
    std::vector<std::string> _labels;
    // (stroke, sample) in the example library of the sample chosen for this one.
    std::pair<int, int> _source;
    int _segmentID;
    // (stroke, sample) of the nearest library samples, nearest first, and
    // their squared feature distances in the same order.
    std::vector<std::pair<int, int>> _neighbours;
    std::vector<double> _neighbourDists;
};
