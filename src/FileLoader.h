// Reading ".cyn" stroke files into a library and writing a query set's
// synthesis results back in the same format.
#pragma once

#include <string>

class stylusStrokeLibrary;

class FileLoader {
public:
    // Appends the strokes of the file at `path` to `library` and names the
    // library after the file. Prints "# strokes : S   # samples : N" on
    // standard output. Every sample stands on a line of its own (its index
    // and 7 values, each within the range of sampleLimits.h). A malformed
    // file is read up to its first bad item: what was read before it is
    // kept, and the problem, with its line, goes to standard error.
    void loadStylusInputFromCynFile(stylusStrokeLibrary* library, std::string path) const;

    // Writes the query set's result values to folder + query name + ".cyn";
    // the example library is only named in the header.
    void writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query) const;
    void writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query,
                                       const std::string& folder) const;

    // Base name of a path: after the last '/' (or, without one, the last
    // '\\'), up to the last '.' after that point.
    static std::string baseName(const std::string& path);
};
