// Keeps the engine's progress lines out of a benchmark's output while it
// lives.
#pragma once

#include <iostream>
#include <sstream>

struct quietStdout {
    quietStdout() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~quietStdout() { std::cout.rdbuf(saved); }
    quietStdout(const quietStdout&) = delete;
    quietStdout& operator=(const quietStdout&) = delete;
    std::ostringstream sink;
    std::streambuf* saved;
};
