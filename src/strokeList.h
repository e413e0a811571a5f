// Stroke numbers as messages name them, for the engine's lines about a
// query set and the application's about a recorded file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The strokes, numbers in ascending order, as "stroke 3" or
// "strokes 0-2, 5, 7-9".
inline std::string strokeList(const std::vector<int>& strokes)
{
    std::string text = strokes.size() == 1 ? "stroke " : "strokes ";
    for (std::size_t k = 0; k < strokes.size();) {
        std::size_t last = k;
        while (last + 1 < strokes.size() && strokes[last + 1] == strokes[last] + 1)
            ++last;
        text += (k > 0 ? ", " : "") + std::to_string(strokes[k]);
        if (last > k)
            text += "-" + std::to_string(strokes[last]);
        k = last + 1;
    }
    return text;
}
