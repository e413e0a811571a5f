// The value labels of the control panel's sliders.
#pragma once

#include <string>

// Hundredths, three digits: 0.505 -> "051".
std::string formatHundredths(float v);
// Fiftieths rounded half up, a blank in front of 0 and positives: -1 -> "-50", 0 -> " 0".
std::string formatTilt(float v);
// Rounded to a whole number, three digits: 9 -> "009".
std::string formatWhole(float v);
// Five digits after a caption: ("Strokes: ", 3) -> "Strokes: 00003".
std::string formatCount(const char* caption, int n);
