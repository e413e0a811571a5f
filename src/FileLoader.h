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

    // Writes the query set's result values to folder (the result folder
    // when not given) + query name + ".cyn"; the example library is only
    // named in the header. The file is written beside its place under a
    // temporary name and renamed once complete, so a failed write (missing
    // folder, full disk) leaves no partial file and any earlier file intact;
    // the failure goes to standard error with the full path. True when the
    // file was written; `written`, when given, receives its full path.
    bool writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query) const;
    bool writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query, const std::string& folder,
                                       std::string* written = nullptr) const;

    // Base name of a path: after the last '/' (or, without one, the last
    // '\\'), up to the last '.' after that point.
    static std::string baseName(const std::string& path);
};
