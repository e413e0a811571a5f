// What a library or query set file holds, read apart from any engine
// (IQuillmate::readSetContents) and waiting for an engine to put it in
// (IQuillmate::putInSet).
#pragma once

#include <memory>
#include <string>

#include "FileLoader.h"
#include "stylusStrokeLibrary.h"

struct SetContents {
    bool query = false;  // a query set, else a library
    std::string name;    // what was asked for: the library's name, the query set's path
    std::string path;    // the file read; empty when no library file was found for `name`
    // What the read found; `opened` false when nothing was read.
    cynReadReport report;
    std::unique_ptr<stylusStrokeLibrary> strokes;  // the strokes read
    bool outOfMemory = false;                      // the read ran out of memory: `strokes` is gone
};
