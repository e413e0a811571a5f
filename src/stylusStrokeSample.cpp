/*
 * Keeps one pen sample as two attribute arrays plus its labels, source, segment and neighbour
 * lists. A new sample has every attribute 0 except Stage, which is 1, and its result array is a
 * copy of its input array. Copy construction goes through assignment, which cuts the neighbour and
 * distance lists to the shorter of the two.
 */
#include "stylusStrokeSample.h"

#include <algorithm>

stylusStrokeSample::stylusStrokeSample() : _source(0, 0), _segmentID(0)
{
    _input.fill(0.0);
    _input[attr::Stage] = 1.0;
    _result = _input;
}

stylusStrokeSample::stylusStrokeSample(const stylusStrokeSample& other)
{
    *this = other;
}

stylusStrokeSample& stylusStrokeSample::operator=(const stylusStrokeSample& other)
{
    // Self-assignment returns early, before the lists are reassigned from their own ranges.
    if (this == &other)
        return *this;
    _input = other._input;
    _result = other._result;
    _labels = other._labels;
    _source = other._source;
    _segmentID = other._segmentID;
    // A neighbour is only meaningful with its distance: keep the pairs that have one.
    const size_t n = std::min(other._neighbours.size(), other._neighbourDists.size());
    _neighbours.assign(other._neighbours.begin(), other._neighbours.begin() + n);
    _neighbourDists.assign(other._neighbourDists.begin(), other._neighbourDists.begin() + n);
    return *this;
}
