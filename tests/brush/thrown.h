// Runs f and returns the character string it throws (the brush engine's
// way of reporting misuse), or "" when it throws nothing.
#pragma once

#include <string>

template <typename F>
std::string thrown(F f) {
    try {
        f();
    } catch (const char* msg) {
        return msg;
    }
    return "";
}
