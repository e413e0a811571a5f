// Reading ".cyn" stroke files into a library and writing a query set's
// synthesis results back in the same format.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "stylusStrokeLibrary.h"

// What reading a ".cyn" file found.
struct cynReadReport {
    bool opened = false;      // false: the file could not be opened, nothing was read
    std::string openError;    // why it could not be opened
    std::string error;        // empty when the whole file was read, else "line L: what"
    int declaredStrokes = 0;  // the file's stroke count (0 when it was not read)
    int samplesRead = 0;
    int emptyStrokes = 0;     // strokes without samples, which are left out
    bool unreadRest = false;  // more than blanks follows the last stroke counted
                              // (in a pipe: had come by the time it was read)

    // The lines that tell what a file read without fault left out (strokes
    // without samples, data after its last stroke), for the `what` file
    // ("library", "query set") at `path`.
    std::vector<std::string> notes(const std::string& what, const std::string& path) const;
};

// The most a stroke file may hold, and what the set read from it is called
// in messages.
struct cynLimits {
    int size;           // samples and strokes together: a stroke counts as a sample
    int strokeSamples;  // samples of one stroke
    const char* set;
};

class FileLoader {
public:
    // Most label words a file may list (the files written here list one).
    static constexpr int kMaxLabelWords = 1000000;
    // Most bytes of a header text, of a line, of the label words together
    // and of the blank lines together (16 MiB). The files written here hold
    // a header of a few kilobytes, lines of about a hundred bytes and a
    // blank line a stroke; a file of one gigabyte-long line or header text
    // took twice its size in memory, and a pipe of blank lines never ended.
    static constexpr size_t kMaxTextBytes = size_t(1) << 24;
    // Most blanks and line ends after the header texts, blank lines
    // included (128 MiB); the header texts have their own bound above.
    // Without it, a stream of words each padded with a line of blanks, or
    // of blanks after the last stroke, was read for hours. A sample row
    // written here holds at most 94 blanks (its index in 4 columns, 7 values
    // in 13) and a line end; a stroke's header and the blank line after it,
    // 1 blank and 3 line ends. With CR LF line ends that is at most 96 bytes
    // a row and 7 a stroke, and a stroke counts as a sample toward a set's
    // limit: a library at its limit (1,000,000) holds at most 96,000,000.
    // The most label words, a line each, add 2,000,000; blank lines at
    // their bound and a line at kMaxTextBytes add 16 MiB each: 131,554,432
    // bytes in all, within the bound, which is read in about a second.
    static constexpr size_t kMaxBlankBytes = size_t(1) << 27;
    // Most bytes of the words after the header texts together (256 MiB):
    // a number may be written with any number of leading zeros, and a
    // stroke's first word is not kept, so that words padded so were read
    // for hours as well. A sample row written here holds at most 91 bytes
    // of words (an index of 7 digits, 7 values of 12 characters), a row of
    // values with 17 significant digits (24 characters) at most 175, and a
    // stroke's header at most 20 ("stroke", an index and a sample count):
    // a library at its limit of 1,000,000 samples and strokes holds at most
    // 175,000,000, and the label words at their bound add 16 MiB:
    // 191,777,216 in all, within the bound, which is read in about a second.
    static constexpr size_t kMaxWordBytes = size_t(1) << 28;
    // An example library, and a query set: synthesis works longer on each
    // of its samples, and much longer on each sample of a long stroke.
    static constexpr cynLimits kLibraryLimits = {stylusStrokeLibrary::kMaxSamples,
                                                 stylusStrokeLibrary::kMaxSamples, "a library"};
    static constexpr cynLimits kQueryLimits = {stylusStrokeLibrary::kMaxQuerySamples,
                                               stylusStrokeLibrary::kMaxQueryStrokeSamples,
                                               "a query set"};

    // Appends the strokes of the file at `path` to `library` and names the
    // library after the file. Prints "# strokes : S   # samples : N" on
    // standard output. Every sample stands on a line of its own (its index
    // and 7 values, each within the range of sampleLimits.h). A malformed
    // file is read up to its first bad item: what was read before it is
    // kept, and the problem, with its line, goes to standard error, as does
    // a file that cannot be opened and what the report's notes say.
    void loadStylusInputFromCynFile(stylusStrokeLibrary* library, std::string path) const;

    // The same read, printing nothing and reading no stroke past those the
    // file counts: the caller decides what to make of the report. A pipe,
    // which has no size, is read as it comes; once its counted strokes are
    // read the load returns without waiting for more (what follows them is
    // looked at only as far as it has come). Counts are trusted only as far
    // as the rest of the file could hold what they count, and a file is
    // read no further than `limits`, kMaxLabelWords labels, kMaxTextBytes
    // (which bounds the blank lines of a file together as well),
    // kMaxBlankBytes and kMaxWordBytes allow, so that a stream without end
    // is refused; a file of known size is looked through after its last
    // stroke within the same bound of blanks. Strokes without samples are
    // left out; they are counted, and count toward the limits.
    cynReadReport readCynFile(stylusStrokeLibrary* library, const std::string& path,
                              const cynLimits& limits = kLibraryLimits) const;
    // readCynFile of `in`, a stream open on the file at `path`, whose size in
    // bytes is `size` (negative for a stream without one, as a pipe): for a
    // caller that opens the file itself.
    cynReadReport readCynStream(stylusStrokeLibrary* library, const std::string& path, std::istream& in,
                                long long size, const cynLimits& limits = kLibraryLimits) const;

    // Writes the query set's result values to folder (the result folder
    // when not given) + query name + ".cyn"; the example library is only
    // named in the header. The file is written beside its place under a
    // temporary name and renamed once complete, so a failed write (missing
    // folder, full disk) leaves no partial file and any earlier file intact;
    // the failure goes to standard error with the full path (a missing
    // folder is named as missing). A file
    // replaced keeps its permissions. True when the file was written;
    // `written`, when given, receives its full path.
    bool writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query) const;
    bool writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                       const stylusStrokeLibrary* query, const std::string& folder,
                                       std::string* written = nullptr) const;
    // The full path of the file those write: folder + query name + ".cyn",
    // absolute, with "." and ".." resolved as far as the folders exist.
    static std::string resultFilePath(const stylusStrokeLibrary* query, const std::string& folder);

    // Base name of a path: after the last '/' (or, without one, the last
    // '\\'), up to the last '.' after that point.
    static std::string baseName(const std::string& path);
};
