#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileLoader.h"
#include "engine_fixtures.h"
#include "globals.h"

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct loadResult {
    std::string out, err;
};

loadResult load(stylusStrokeLibrary& library, const std::string& path)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    FileLoader().loadStylusInputFromCynFile(&library, path);
    loadResult r;
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// Two strokes (3 and 0 samples) then one of 2 whose header words spread
// over lines and whose rows have a blank line between them; indices in the
// file are deliberately not 0, 1, 2. The stroke without samples is left out.
const char* const kLibraryText =
    "free text # params\nmore # rest of line\n"
    "source 7 2 alpha beta\n"
    "3\n"
    "stroke 9 3\n"
    "5 0.0 0.11 0.21 0.31 41 0.51 0.61\n"
    "5 0.01 0.12 0.22 0.32 42 0.52 0.62\n"
    "5 0.02 0.13 0.23 0.33 43 0.53 0.63\n"
    "stroke 9 0\n"
    "curve\n4 2\n7 0.5 0.14 0.24 0.34 44 0.54 0.64\n\n7 0.6 0.15 0.25 0.35 45 0.55 0.65\n";

TEST(FileLoader, BaseName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b.c.cyn", "b.c"},     {"noext", "noext"},        {"dir/x.y/file", "file"},
        {"/data/English1.cyn", "English1"}, {"a/b\\c.cyn", "b\\c"}, {"dir/.hidden", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileLoader::baseName(path), name) << path;
}

TEST(FileLoader, ReadsHeaderStrokesAndSamplesInFileFieldOrder)
{
    scratchDir dir;
    const std::string path = dir.str() + "two.words.cyn";
    writeFile(path, kLibraryText);
    stylusStrokeLibrary library(0);
    const loadResult r = load(library, path);
    EXPECT_EQ(r.out, "# strokes : 3   # samples : 5\n");
    EXPECT_EQ(r.err, "The library file " + path + " holds 1 strokes without samples; they are left out\n");
    EXPECT_EQ(library._name, "two.words");
    EXPECT_EQ(library._headerNumber, 7);
    EXPECT_EQ(library._numOriginalStrokes, 2);
    EXPECT_EQ(library._cynElement.headerTexts,
              (std::vector<sharedText>{"free text ", " params\nmore "}));
    EXPECT_EQ(library._cynElement.labelWords, (std::vector<sharedText>{"alpha", "beta"}));
    ASSERT_EQ(library.numStrokes(), 2);
    EXPECT_EQ(library.stroke(0)->numSamples(), 3);
    ASSERT_EQ(library.stroke(1)->numSamples(), 2);

    const stylusStrokeSample* s = library.stroke(1)->sample(1);
    const std::pair<int, double> expected[] = {
        {attr::Time, 0.6},   {attr::XCoord, 0.15}, {attr::YCoord, 0.25}, {attr::Pressure, 0.35},
        {attr::Rotation, 45}, {attr::XTilt, 0.55}, {attr::YTilt, 0.65},  {attr::ZCoord, 0},
        {attr::Thumbwheel, 0}, {attr::Stage, 1}};
    for (auto [a, v] : expected) {
        EXPECT_EQ(s->_input[a], v) << attributeNames[a];
        EXPECT_EQ(s->_result[a], v) << attributeNames[a];
    }
}

// Said once, on standard error, with the system's reason.
TEST(FileLoader, UnopenableFileLeavesTheLibraryAlone)
{
    scratchDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/dir/x.cyn", "No such file or directory"}, {dir.str(), "it is a folder"}};
    for (const auto& [path, why] : cases) {
        stylusStrokeLibrary library(0);
        library._name = "kept";
        const loadResult r = load(library, path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "The library file " + path + " cannot be opened: " + why + "\n");
        EXPECT_EQ(library._name, "kept");
        EXPECT_EQ(library.numStrokes(), 0);
    }
}

// A file that opens but whose reading fails (the start of the process's own
// memory gives EIO) is refused with the system's reason, not read as empty.
TEST(FileLoader, ReadErrorIsNamedAsSuch)
{
    stylusStrokeLibrary library(0);
    const loadResult r = load(library, "/proc/self/mem");
    EXPECT_NE(r.err.find("/proc/self/mem: it cannot be read: Input/output error"), std::string::npos)
        << r.err;
    EXPECT_EQ(library.numStrokes(), 0);
}

struct malformedCase {
    const char* what;
    std::string text;
    std::string countLine;
    std::vector<int> sampleCounts;
    std::string error = "";  // part of the message, where it matters
};

TEST(FileLoader, MalformedFilesKeepWhatWasReadBeforeTheFault)
{
    const std::string head = "h # p # \nsrc 5 0\n";
    const malformedCase cases[] = {
        {"no header marks", "just text\n", "# strokes : 0   # samples : 0\n", {},
         "header not closed by two '#' marks"},
        {"empty file", "", "# strokes : 0   # samples : 0\n", {}, ": it is empty;"},
        {"only blanks", " \n\t\r\n\n", "# strokes : 0   # samples : 0\n", {}, ": it is empty;"},
        {"one header mark", "text # more\n2\n", "# strokes : 0   # samples : 0\n", {}},
        {"negative label count", "h # p #\nsrc 5 -2\n1\n", "# strokes : 0   # samples : 0\n", {}},
        {"negative stroke count", head + "-3\n", "# strokes : 0   # samples : 0\n", {}},
        {"negative sample count", head + "2\nstroke 0 -1\n", "# strokes : 2   # samples : 0\n", {}},
        {"file cut inside a sample",
         head + "2\nstroke 0 2\n0 0 .1 .2 .3 4 .5 .6\n1 .01 .1 .2\n",
         "# strokes : 2   # samples : 1\n", {1}},
        {"word in place of a value",
         head + "1\nstroke 0 2\n0 0 .1 .2 .3 4 .5 .6\n1 .01 .1 oops .3 4 .5 .6\n",
         "# strokes : 1   # samples : 1\n", {1}},
        // Counts are trusted only as far as the rest of the file could hold
        // what they count, and never past the bounds of a set.
        {"stroke count past the file's end",
         head + "2000000000\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 0   # samples : 0\n", {},
         "line 3: stroke count 2000000000 is more than the rest of the file can hold"},
        {"sample count past the file's end",
         head + "2\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\nstroke 1 3\n0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 2   # samples : 1\n", {1},
         "line 6: stroke 1: sample count 3 is more than the rest of the file can hold"},
        {"label count past the file's end", "h # p #\nsrc 5 500000\na b c\n1\n",
         "# strokes : 0   # samples : 0\n", {},
         "line 2: label count 500000 is more than the rest of the file can hold"},
        {"label count past the bound", "h # p #\nsrc 5 1000001\na b c\n1\n",
         "# strokes : 0   # samples : 0\n", {}, "line 2: label count 1000001 is more than 1000000"},
        {"samples past the bound of a set",
         head + "2\nstroke 0 2\n0 0 .1 .2 .3 4 .5 .6\n1 .01 .1 .2 .3 4 .5 .6\nstroke 1 999999\n",
         "# strokes : 2   # samples : 2\n", {2},
         "line 7: stroke 1 has 999999 samples, which with the 2 samples in 1 stroke before it are "
         "more than the 1000000 samples and strokes a library may hold"},
        {"value out of range", head + "1\nstroke 0 1\n0 0 1e999 .2 .3 4 .5 .6\n",
         "# strokes : 1   # samples : 0\n", {}},
        {"a second stroke missing", head + "2\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 2   # samples : 1\n", {1}},
        // Texts are read and kept only up to a bound: a gigabyte-long line
        // or header text took twice its size in memory.
        {"header text past the bound", "h #" + std::string(FileLoader::kMaxTextBytes + 1, 't') + "#\nsrc 5 0\n0\n",
         "# strokes : 0   # samples : 0\n", {},
         ": its header text is longer than 16777216 bytes, more than a stroke file may hold"},
        {"line past the bound",
         head + "2\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\nstroke 1 1\n0 0 .1 .2 .3 4 .5 .6" +
             std::string(FileLoader::kMaxTextBytes, ' ') + "\n",
         "# strokes : 2   # samples : 1\n", {1},
         "line 7 is longer than 16777216 bytes, more than a line of a stroke file may hold"},
        {"rest of the line of the second mark past the bound",
         "h # p #" + std::string(FileLoader::kMaxTextBytes + 1, 'r') + "\nsrc 5 0\n1\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 0   # samples : 0\n", {},
         ": line 1 is longer than 16777216 bytes, more than a line of a stroke file may hold"},
        {"blank lines past the bound",
         head + "1\n" + std::string(FileLoader::kMaxTextBytes - 1, '\n') + " \nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 1   # samples : 0\n", {},
         ": line 16777219: the blank lines up to this one hold more than 16777216 bytes, more than a stroke "
         "file may hold"},
        {"label words past the bound",
         "h # p #\nsrc 5 2\n" + std::string(FileLoader::kMaxTextBytes / 2, 'a') + "\n" +
             std::string(FileLoader::kMaxTextBytes / 2 + 1, 'b') + "\n0\n",
         "# strokes : 0   # samples : 0\n", {},
         "line 4: the label words up to label 1 hold more than 16777216 bytes, more than a stroke file may hold"},
        {"a NUL byte before a stroke's word",
         head + "2\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n" + std::string(1, '\0') + "stroke 100 1\n" +
             "0 0 .1 .2 .3 4 .5 .6\n",
         "# strokes : 2   # samples : 1\n", {1},
         "line 6: stroke 1 begins with '\\x00stroke', which holds a control character"},
    };
    scratchDir dir;
    for (const malformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "bad.cyn";
        writeFile(path, c.text);
        stylusStrokeLibrary library(0);
        const loadResult r = load(library, path);
        EXPECT_EQ(r.out, c.countLine);
        EXPECT_NE(r.err.find("Malformed library file " + path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        std::vector<int> counts;
        for (int s = 0; s < library.numStrokes(); ++s)
            counts.push_back(library.stroke(s)->numSamples());
        EXPECT_EQ(counts, c.sampleCounts);
        EXPECT_EQ(library._numOriginalStrokes, library.numStrokes());
    }
}

// Texts of exactly the bound's length are read whole, across the reader's
// chunks: a header text, the rest of its line, a line (a sample row padded
// with blanks), the label words together and the blank lines together.
TEST(FileLoader, TextsAtTheBoundAreReadWhole)
{
    const size_t bound = FileLoader::kMaxTextBytes;
    std::string row = "0 0 .1 .2 .3 4 .5 .6";
    row += std::string(bound - row.size(), ' ');
    const std::string header(bound, 't');
    const std::string firstLabel(bound / 2, 'a'), secondLabel(bound - bound / 2, 'b');
    scratchDir dir;
    const std::string path = dir.str() + "set.cyn";
    const std::string rest(bound, 'r');
    const std::string blankLines = std::string(bound / 2 - 2, '\n') + " \t\n" + std::string(bound / 2 - 1, '\n');
    writeFile(path, "h #" + header + "#" + rest + "\nsrc 5 2\n" + firstLabel + "\n" + secondLabel + "\n1\n" +
                        blankLines + "stroke 0 2\n" + row + "\n" + row + "\n");
    stylusStrokeLibrary library(0);
    const cynReadReport report = FileLoader().readCynFile(&library, path);
    EXPECT_EQ(report.error, "");
    ASSERT_EQ(library.numStrokes(), 1);
    EXPECT_EQ(library.stroke(0)->numSamples(), 2);
    ASSERT_EQ(library._cynElement.headerTexts.size(), 2u);
    EXPECT_TRUE(library._cynElement.headerTexts[1].str() == header);
    ASSERT_EQ(library._cynElement.labelWords.size(), 2u);
    EXPECT_TRUE(library._cynElement.labelWords[0].str() == firstLabel);
    EXPECT_TRUE(library._cynElement.labelWords[1].str() == secondLabel);
}

// A set's limits count every stroke as a sample more, and bound the
// samples of one stroke.
TEST(FileLoader, LimitsCountStrokesAndBoundEachStroke)
{
    const std::string head = "h # p # \nsrc 5 0\n";
    const std::string row = "0 0 .1 .2 .3 4 .5 .6\n";
    auto stroke = [&](int samples) { return "stroke 0 " + std::to_string(samples) + "\n" + repeated(row, samples); };
    const struct {
        const char* what;
        cynLimits limits;
        std::string strokes;
        int count;
        std::vector<int> sampleCounts;
        std::string error;
    } cases[] = {
        {"at the limit", {10, 10, "a library"}, stroke(2) + stroke(3) + stroke(1), 3, {2, 3, 1}, ""},
        {"a stroke of one sample past it", {10, 10, "a library"}, stroke(1) + stroke(3) + stroke(2) + stroke(1),
         4, {1, 3, 2}, "line 13: stroke 3 has 1 sample, which with the 6 samples in 3 strokes before it are "
         "more than the 10 samples and strokes a library may hold"},
        {"a stroke past it", {10, 10, "a library"}, stroke(2) + stroke(3) + stroke(3), 3, {2, 3},
         "line 11: stroke 2 has 3 samples, which with the 5 samples in 2 strokes before it are more "
         "than the 10 samples and strokes a library may hold"},
        // A stroke without samples is left out but counts as one: a stream
        // of them would never end.
        {"strokes without samples count", {11, 11, "a library"},
         stroke(0) + stroke(3) + stroke(0) + stroke(0) + stroke(3), 5, {3, 3}, ""},
        {"strokes without samples take a stroke past it", {10, 10, "a library"},
         stroke(0) + stroke(3) + stroke(0) + stroke(0) + stroke(3), 5, {3},
         "line 11: stroke 4 has 3 samples, which with the 3 samples in 4 strokes before it are more "
         "than the 10 samples and strokes a library may hold"},
        {"a stroke without samples past it", {4, 4, "a library"}, stroke(3) + stroke(0), 2, {3},
         "line 8: stroke 1 has 0 samples, which with the 3 samples in 1 stroke before it are more "
         "than the 4 samples and strokes a library may hold"},
        {"a stroke longer than a stroke may be", {100, 3, "a query set"}, stroke(3) + stroke(4), 2, {3},
         "line 8: stroke 1 has 4 samples, more than the 3 a stroke of a query set may hold"},
    };
    scratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "set.cyn";
        writeFile(path, head + std::to_string(c.count) + "\n" + c.strokes);
        stylusStrokeLibrary library(0);
        const cynReadReport report = FileLoader().readCynFile(&library, path, c.limits);
        EXPECT_EQ(report.error, c.error);
        std::vector<int> counts;
        for (int s = 0; s < library.numStrokes(); ++s)
            counts.push_back(library.stroke(s)->numSamples());
        EXPECT_EQ(counts, c.sampleCounts);
    }
}

struct rowCase {
    const char* what;
    std::string rows;  // of a stroke of 3 samples, after two good rows
    std::string error;  // part of the message
};

// Every sample is a line of its own holding its index and 7 values within
// the range of a pen sample; any other row ends the read at its line, and
// the samples before it are kept with their values.
TEST(FileLoader, SampleRowsAreLinesOfEightSaneValues)
{
    const std::string head = "h # p # \nsrc 5 0\n1\nstroke 0 3\n"
                             "0 0 .1 .2 .3 4 .5 .6\n1 .01 .11 .21 .31 41 .51 .61\n";
    const rowCase cases[] = {
        {"a value missing", "2 .02 .12 .22 .32 42 .52\n3 .03 .1 .2 .3 4 .5 .6\n",
         "line 7: sample 2 of stroke 0 has 7 fields; a sample row holds 8: its index and 7 values"},
        {"a value too many", "2 .02 .12 .22 .32 42 .52 .62 .72\n", "line 7: sample 2 of stroke 0 has 9 fields"},
        {"a row of many fields", "2" + repeated(" 0", 100000) + "\n",
         "line 7: sample 2 of stroke 0 has 100001 fields"},
        {"far-off coordinate", "2 .02 1000 .22 .32 42 .52 .62\n",
         "line 7: sample 2 of stroke 0: XCoord 1000 lies outside -10 to 10"},
        {"absurd time", "2 1e300 .12 .22 .32 42 .52 .62\n", "Time 1e300 lies outside -1e+10 to 1e+10"},
        {"absurd rotation", "2 .02 .12 .22 .32 -4e38 .52 .62\n", "Rotation -4e38 lies outside"},
        {"not a number", "2 .02 .12 .22 nan 42 .52 .62\n",
         "line 7: sample 2 of stroke 0: Pressure 'nan' is not a number"},
        {"a word", "2 .02 .12 .22 .32 42 .52 six\n", "YTilt 'six' is not a number"},
        {"a number glued to a word", "2 .02 .12 .22 .32 42 .52 .6x\n", "YTilt '.6x' is not a number"},
        {"binary junk", "2 .02 .12 .22 .32 42 .52 \x1b[2J" + std::string(5000, '\xff') + "\n",
         "YTilt '\\x1b[2J"
         "\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff"
         "\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff...' "
         "is not a number"},
        {"file ends", "\n\n", "line 8: file ends before sample 2 of stroke 0"},
    };
    scratchDir dir;
    const std::string path = dir.str() + "rows.cyn";
    for (const rowCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, head + c.rows);
        stylusStrokeLibrary library(0);
        const loadResult r = load(library, path);
        EXPECT_EQ(r.out, "# strokes : 1   # samples : 2\n");
        EXPECT_EQ(r.err.find("Malformed library file " + path + ": line "), 0u) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        ASSERT_EQ(library.numStrokes(), 1);
        ASSERT_EQ(library.stroke(0)->numSamples(), 2);
        EXPECT_EQ(library.stroke(0)->sample(1)->_input[attr::YTilt], .61);
        EXPECT_EQ(library.stroke(0)->sample(1)->_input[attr::Rotation], 41);
    }

    // Samples do not share the line of their stroke's sample count.
    writeFile(path, "h # p # \nsrc 5 0\n1\nstroke 0 1 0 0 .1 .2 .3 4 .5 .6\n");
    stylusStrokeLibrary library(0);
    const loadResult r = load(library, path);
    EXPECT_EQ(r.out, "# strokes : 1   # samples : 0\n");
    EXPECT_NE(r.err.find("line 4: text after the sample count of stroke 0"), std::string::npos)
        << r.err;
    EXPECT_EQ(library.numStrokes(), 0);
}

// A number word that does not read says what it is: a number out of
// range, one not written in decimal, NaN; a word where a whole number
// belongs is quoted, and a missing one said to be missing; a file whose
// lines end with CR alone says so wherever the reader meets them.
TEST(FileLoader, NumberWordsSayWhatTheyAre)
{
    const std::string row = "0 0 .1 .2 .3 4 .5 .6";
    auto withRow = [&](const std::string& text) { return "h # p # \nsrc 5 0\n1\nstroke 0 1\n" + text + "\n"; };
    const std::string intRange = " is out of range (-2147483648 to 2147483647)";
    const std::string doubleRange = " is out of range: too large, or too near zero, to be read";
    const struct {
        const char* what;
        std::string text;
        std::string error;  // empty: the file loads
    } cases[] = {
        {"header number past an int", "h # p # \nsrc 9223372036854775808 0\n0\n",
         "line 2: header number '9223372036854775808'" + intRange},
        {"header number below an int", "h # p # \nsrc -2147483649 0\n0\n",
         "line 2: header number '-2147483649'" + intRange},
        {"header number a word", "h # p # \nsrc five 0\n0\n", "line 2: header number 'five' is not a whole number"},
        {"header number with two signs", "h # p # \nsrc +-5 0\n0\n",
         "line 2: header number '+-5' is not a whole number"},
        // As a PNG or a text loaded by mistake: a short part of the word
        // is quoted, bytes outside printable ASCII escaped.
        {"header number of binary bytes",
         "h # p # \nsrc \x89PNG\x1b[2J" + std::string(40, 'A') + " 0\n0\n",
         "line 2: header number '\\x89PNG\\x1b[2JAAAAAAAAAAAAAAAA...' is not a whole number"},
        {"header number missing", "h # p # \nsrc", "line 2: missing source word or header number"},
        {"hexadecimal header number", "h # p # \nsrc 0x10 0\n0\n",
         "line 2: header number '0x10' is not a decimal number"},
        {"label count past an int", "h # p # \nsrc 5 99999999999\n", "line 2: label count '99999999999'" + intRange},
        {"stroke count in hexadecimal", "h # p # \nsrc 5 0\n0X2\n",
         "line 3: stroke count '0X2' is not a decimal number"},
        {"a negative count", "h # p # \nsrc 5 0\n-1\n", "line 3: bad stroke count"},
        {"stroke index a word", "h # p # \nsrc 5 0\n1\nstroke x 1\n" + row + "\n",
         "line 4: stroke 0: index 'x' is not a whole number"},
        {"stroke index not whole", "h # p # \nsrc 5 0\n1\nstroke 1.5\n" + row + "\n",
         "line 4: stroke 0: index '1.5' is not a whole number"},
        {"stroke index missing", "h # p # \nsrc 5 0\n1\nstroke\n", "line 4: missing header of stroke 0"},
        {"stroke index past an int", "h # p # \nsrc 5 0\n1\nstroke 4294967296 1\n" + row + "\n",
         "line 4: stroke 0: index '4294967296'" + intRange},
        {"sample count past an int", "h # p # \nsrc 5 0\n1\nstroke 0 2147483648\n",
         "line 4: sample count of stroke 0 '2147483648'" + intRange},
        {"sample count a word", "h # p # \nsrc 5 0\n1\nstroke 0 abc\n" + row + "\n",
         "line 4: sample count of stroke 0 'abc' is not a whole number"},
        {"sample count missing", "h # p # \nsrc 5 0\n1\nstroke 0", "line 4: bad sample count of stroke 0"},
        {"stroke count a word", "h # p # \nsrc 5 0\nmany\n", "line 3: stroke count 'many' is not a whole number"},
        {"label count not whole", "h # p # \nsrc 5 1.5\n", "line 2: label count '1.5' is not a whole number"},
        {"a value too near zero", withRow("0 0 1e-400 .2 .3 4 .5 .6"),
         "line 5: sample 0 of stroke 0: XCoord '1e-400'" + doubleRange},
        {"a value too large", withRow("0 1e400 .1 .2 .3 4 .5 .6"),
         "line 5: sample 0 of stroke 0: Time '1e400'" + doubleRange},
        {"an index too large", withRow("-1e400 0 .1 .2 .3 4 .5 .6"),
         "line 5: sample 0 of stroke 0: index '-1e400'" + doubleRange},
        {"a hexadecimal value", withRow("0 0 .1 0x1p-2 .3 4 .5 .6"),
         "line 5: sample 0 of stroke 0: YCoord '0x1p-2' is not a decimal number"},
        {"nan", withRow("0 0 .1 .2 .3 4 nan .6"), "line 5: sample 0 of stroke 0: XTilt 'nan' is not a number"},
        {"-nan", withRow("0 0 .1 .2 .3 -nan .5 .6"), "line 5: sample 0 of stroke 0: Rotation '-nan' is not a number"},
        {"infinity", withRow("0 0 .1 .2 inf 4 .5 .6"),
         "line 5: sample 0 of stroke 0: Pressure inf lies outside -10 to 10"},
        {"a word", withRow("0 0 .1 .2 .3 4 .5 0x"), "line 5: sample 0 of stroke 0: YTilt '0x' is not a number"},
        {"+-", withRow("0 0 +-0.5 .2 .3 4 .5 .6"), "line 5: sample 0 of stroke 0: XCoord '+-0.5' is not a number"},
        {"-+", withRow("0 0 -+0.5 .2 .3 4 .5 .6"), "line 5: sample 0 of stroke 0: XCoord '-+0.5' is not a number"},
        {"++", withRow("0 0 ++0.5 .2 .3 4 .5 .6"), "line 5: sample 0 of stroke 0: XCoord '++0.5' is not a number"},
        {"a lone +", withRow("0 0 + .2 .3 4 .5 .6"), "line 5: sample 0 of stroke 0: XCoord '+' is not a number"},
        {"a lone -", withRow("0 0 - .2 .3 4 .5 .6"), "line 5: sample 0 of stroke 0: XCoord '-' is not a number"},
        {"one +", withRow("+0 +0 +.1 .2 .3 4 .5 .6"), ""},
        {"the smallest double", withRow("0 0 4.9e-324 .2 .3 4 .5 .6"), ""},
        {"CR line ends", "h # p #\rsrc 5 0\r1\rstroke 0 1\r" + row + "\r",
         "line 1: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"CR line ends after an LF header", "h\n#\np\n#\rsrc 5 0\r1\rstroke 0 1\r" + row + "\r",
         "line 4: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"CR line ends and one LF at the end", "h # p #\rsrc 5 0\r1\rstroke 0 1\r" + row + "\r\n",
         "line 1: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"an LF header, CR line ends after it", "h\n#\np\n#\nsrc 5 0\r1\rstroke 0 1\r" + row + "\r",
         "line 5: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"sample rows on a line, CR between them", "h # p # \nsrc 5 0\n1\nstroke 0 2\n" + row + "\r" + row + "\n",
         "line 5: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"CR and text after the second mark, LF line ends after it", "h # p #\rsrc 9 0\n0\n",
         "line 1: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"an LF header, CR line ends after it past the bound of a line",
         "h # p #\nsrc 5 0\r1\rstroke 0 1\r" + repeated(row + "\r", 1 << 20),
         "line 2: its line ends are CR alone; the lines of a stroke file end with LF or CR LF"},
        {"CR LF line ends", "h # p #\r\nsrc 5 0\r\n1\r\nstroke 0 1\r\n" + row + "\r\n", ""},
        {"a CR on the line of the second mark", "h # p #\r \r\nsrc 5 0\n0\n", ""},
    };
    scratchDir dir;
    const std::string path = dir.str() + "numbers.cyn";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        stylusStrokeLibrary library(0);
        const cynReadReport report = FileLoader().readCynFile(&library, path);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(library.numStrokes(), c.error.empty() && c.text.find("stroke") != std::string::npos ? 1 : 0);
    }
}

// Strokes counted are read; what follows them is not, and a line says so
// unless it is only blanks.
TEST(FileLoader, DataAfterTheCountedStrokesIsNotReadAndSaysSo)
{
    const std::string head = "h # p # \nsrc 5 0\n1\nstroke 0 2\n0 0 .1 .2 .3 4 .5 .6\n1 .01 .1 .2 .3 4 .5 .6";
    const struct {
        const char* what;
        std::string rest;
        bool noted;
    } cases[] = {
        {"a second stroke", "\nstroke 1 1\n0 0 .1 .2 .3 4 .5 .6\n", true},
        {"a word after blank lines", "\n\n  \n junk", true},
        {"blank lines", "\n\n \t\r\n", false},
        {"nothing, not even a line end", "", false},
    };
    scratchDir dir;
    const std::string path = dir.str() + "more.cyn";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, head + c.rest);
        stylusStrokeLibrary library(0);
        const loadResult r = load(library, path);
        EXPECT_EQ(r.out, "# strokes : 1   # samples : 2\n");
        EXPECT_EQ(r.err, c.noted ? "The library file " + path +
                                       " goes on after its last stroke (its stroke count is 1): the rest of "
                                       "the file was not read\n"
                                 : "");
        ASSERT_EQ(library.numStrokes(), 1);
        EXPECT_EQ(library.stroke(0)->numSamples(), 2);
    }
}

// Writes `text` into a named pipe as the reader reads it: a file that comes
// through a pipe, as from /dev/stdin or <(...), has no size.
loadResult loadThroughAPipe(stylusStrokeLibrary& library, const scratchDir& dir, const std::string& text)
{
    const std::string path = dir.str() + "piped.cyn";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader that stops early closes the pipe on a writer still writing.
    void (*handler)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << text; });
    const loadResult r = load(library, path);
    writer.join();
    std::signal(SIGPIPE, handler);
    unlink(path.c_str());
    return r;
}

std::vector<attributeArray> inputValues(const stylusStrokeLibrary& library)
{
    std::vector<attributeArray> values;
    for (const stylusStroke* st : library._strokes)
        for (const stylusStrokeSample* s : st->_strokeSamples)
            values.push_back(s->_input);
    return values;
}

TEST(FileLoader, AFileThroughAPipeReadsAsFromTheFile)
{
    scratchDir dir;
    const std::string english1 = readFile(QM_SOURCE_DIR "/data/English1.cyn");
    stylusStrokeLibrary fromFile(0), fromPipe(0);
    const loadResult file = load(fromFile, QM_SOURCE_DIR "/data/English1.cyn");
    const loadResult pipe = loadThroughAPipe(fromPipe, dir, english1);
    EXPECT_EQ(pipe.out, "# strokes : 258   # samples : 25888\n");
    EXPECT_EQ(pipe.err, "");
    EXPECT_EQ(fromPipe.numStrokes(), 258);
    EXPECT_TRUE(inputValues(fromPipe) == inputValues(fromFile));
    EXPECT_EQ(fromPipe._cynElement.labelWords, fromFile._cynElement.labelWords);

    // Without a size, the counts are bounded by what a set may hold and by
    // the data that comes.
    const std::string head = "h # p # \nsrc 5 ";
    const std::string row = "0 0 .1 .2 .3 4 .5 .6\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "1000001 a b\n1\n", "line 2: label count 1000001 is more than 1000000"},
        {head + "3 a b\n", "line 2: missing label 2"},
        {head + "0\n2000000000\nstroke 0 1\n" + row, "line 5: missing header of stroke 1"},
        {head + "0\n1\nstroke 0 1000001\n" + row, "line 4: stroke 0 has 1000001 samples"},
        {head + "0\n1\nstroke 0 900000\n" + row, "line 5: file ends before sample 1 of stroke 0"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(error);
        stylusStrokeLibrary library(0);
        const loadResult r = loadThroughAPipe(library, dir, text);
        EXPECT_EQ(r.err.find("Malformed library file " + dir.str() + "piped.cyn: " + error), 0u) << r.err;
    }
}

// Feeds a named pipe from a thread, as a program writing into it would:
// `head` once, then `tail` over and over (when it is not empty) until the
// reader closes the pipe (a write then fails with EPIPE; SIGPIPE is ignored
// meanwhile), or else holds the pipe open without writing until finish().
// Either way it gives up after 30 s and closes the pipe, so that a reader
// that waits for the pipe's end fails its test rather than hanging it.
class pipeWriter {
public:
    enum class end { released, readerClosed, gaveUp, cannotOpen };

    pipeWriter(const std::string& path, std::string head, std::string tail = "")
        : _head(std::move(head)), _tail(std::move(tail)), _sigpipe(std::signal(SIGPIPE, SIG_IGN))
    {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        _thread = std::thread([this, path] { _end = feed(path); });
    }
    ~pipeWriter() { finish(); }
    pipeWriter(const pipeWriter&) = delete;
    pipeWriter& operator=(const pipeWriter&) = delete;

    // Lets a writer holding the pipe close it, and tells how it ended.
    end finish()
    {
        if (_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _released = true;
            }
            _wake.notify_all();
            _thread.join();
            std::signal(SIGPIPE, _sigpipe);
        }
        return _end;
    }

private:
    end feed(const std::string& path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Opened without waiting (which fails until the reader has opened
        // the pipe), so that a reader that never comes cannot hang the test.
        int fd = -1;
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            if (errno != ENXIO || std::chrono::steady_clock::now() > deadline)
                return end::cannotOpen;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        end how = end::gaveUp;
        if (!writeAll(fd, _head)) {
            how = end::readerClosed;
        } else if (!_tail.empty()) {
            while (std::chrono::steady_clock::now() < deadline)
                if (!writeAll(fd, _tail)) {
                    how = end::readerClosed;
                    break;
                }
        } else {
            std::unique_lock<std::mutex> lock(_mutex);
            if (_wake.wait_until(lock, deadline, [this] { return _released; }))
                how = end::released;
        }
        ::close(fd);
        return how;
    }

    // False once the reader has closed the pipe.
    static bool writeAll(int fd, const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    const std::string _head, _tail;
    void (*_sigpipe)(int);
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _released = false;
    end _end = end::gaveUp;
    std::thread _thread;
};

std::ostream& operator<<(std::ostream& out, pipeWriter::end how)
{
    const char* const names[] = {"released", "stopped by the reader", "gave up after 30 s", "cannot open"};
    return out << names[static_cast<int>(how)];
}

// A stream written through a FIFO: `head`, then `tail` again and again
// until the reader closes the pipe.
struct endlessStream {
    const char* what;
    std::string head, tail;
    std::string out;
    std::string error;  // part of the message, empty when the load succeeds
};

// Loads each stream as a library, as the reader stops it: the reader must
// close the pipe (the writer never stops by itself), print `out`, and name
// `error` after the file's path (or print no "Malformed" line).
void expectEndlessStreamsRead(const std::vector<endlessStream>& cases)
{
    scratchDir dir;
    const std::string path = dir.str() + "endless.cyn";
    for (const endlessStream& c : cases) {
        SCOPED_TRACE(c.what);
        pipeWriter writer(path, c.head, c.tail);
        stylusStrokeLibrary library(0);
        const loadResult r = load(library, path);
        EXPECT_EQ(writer.finish(), pipeWriter::end::readerClosed) << "the load waited for the writer to stop";
        unlink(path.c_str());
        EXPECT_EQ(r.out, c.out);
        if (c.error.empty())
            EXPECT_EQ(r.err.find("Malformed"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find("Malformed library file " + path + c.error), std::string::npos) << r.err;
    }
}

// A pipe whose writer has written the counted strokes and keeps it open
// loads at once, as the file would, without waiting for the writer to
// close it; what follows the strokes is looked at as far as it has come.
TEST(FileLoader, APipeLoadsOnceItsCountedStrokesHaveCome)
{
    const std::string head = "h # p # \nsrc 5 0\n";
    const std::string row = "0 0 .1 .2 .3 4 .5 .6\n";
    const std::string note = "The library file %s goes on after its last stroke (its stroke count is 1): the "
                             "rest of the file was not read\n";
    const struct {
        const char* what;
        std::string text;
        std::string out;
        std::string err;  // %s: the path
    } cases[] = {
        {"English1", readFile(QM_SOURCE_DIR "/data/English1.cyn"), "# strokes : 258   # samples : 25888\n", ""},
        {"a second stroke after the counted one", head + "1\nstroke 0 1\n" + row + "stroke 1 1\n" + row,
         "# strokes : 1   # samples : 1\n", note},
        {"blank lines after the counted stroke", head + "1\nstroke 0 1\n" + row + "\n \n\n",
         "# strokes : 1   # samples : 1\n", ""},
        {"a last stroke without samples", head + "2\nstroke 0 1\n" + row + "stroke 1 0\n",
         "# strokes : 2   # samples : 1\n",
         "The library file %s holds 1 strokes without samples; they are left out\n"},
        {"no strokes", head + "0\n", "# strokes : 0   # samples : 0\n", ""},
    };
    scratchDir dir;
    const std::string path = dir.str() + "held.cyn";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pipeWriter writer(path, c.text);
        stylusStrokeLibrary library(0);
        const loadResult r = load(library, path);
        EXPECT_EQ(writer.finish(), pipeWriter::end::released) << "the load waited for the writer to close";
        unlink(path.c_str());
        EXPECT_EQ(r.out, c.out);
        std::string err = c.err;
        if (const size_t at = err.find("%s"); at != std::string::npos)
            err.replace(at, 2, path);
        EXPECT_EQ(r.err, err);
    }
}

// A stream that would never end is refused, with the bound it passed, as
// soon as it passes it; the reader closes the pipe, which stops the writer.
// One that gives its counted strokes and then blanks without end loads.
TEST(FileLoader, AStreamWithoutEndIsRefusedAtABound)
{
    const std::string head = "h # p # \nsrc 5 0\n";
    const std::string row = "0 0 .1 .2 .3 4 .5 .6\n";
    auto times = [](const std::string& text, int n) { return repeated(text, n); };
    expectEndlessStreamsRead({
        {"zeros after the second mark", "h # p #", std::string(1 << 16, '\0'), "# strokes : 0   # samples : 0\n",
         ": line 1 is longer than 16777216 bytes, more than a line of a stroke file may hold;"},
        {"empty lines after the stroke count", head + "1\n", times("\n", 1 << 16),
         "# strokes : 1   # samples : 0\n",
         ": line 16777220: the blank lines up to this one hold more than 16777216 bytes, more than a stroke "
         "file may hold;"},
        {"blank lines between the rows", head + "1\nstroke 0 2\n" + row, times(" \r\n", 1 << 14),
         "# strokes : 1   # samples : 1\n", ": line 5592411: the blank lines up to this one hold more than 16777216 bytes"},
        {"the largest stroke count, then empty strokes", head + "2147483647\n", times("s 0 0\n", 10000),
         "# strokes : 2147483647   # samples : 0\n",
         ": line 1000004: stroke 1000000 has 0 samples, which with the 0 samples in 1000000 strokes before it "
         "are more than the 1000000 samples and strokes a library may hold;"},
        {"blanks after the counted stroke", head + "1\nstroke 0 1\n" + row, times(" \n", 1 << 15),
         "# strokes : 1   # samples : 1\n", ""},
    });
}

// Blanks count toward a bound in all, whatever line they stand on, and so
// do words: words each padded to a line took hours to read. The reader
// stops once either passes its bound, names it, and closes the pipe.
TEST(FileLoader, PaddedWordsAreRefusedAtABound)
{
    const size_t line = FileLoader::kMaxTextBytes;  // the longest line read
    const std::string row = "0 0 .1 .2 .3 4 .5 .6";
    const std::string bound = "come to more than 134217728 bytes, more than a stroke file may hold;";
    expectEndlessStreamsRead({
        // Lines 3 on: a label and 16777215 blanks each; 8 of them and the
        // 3 blanks of line 2 stay within the bound.
        {"labels padded", "h # p # \nsrc 5 1000000\n", "w" + std::string(line - 2, ' ') + "\n",
         "# strokes : 0   # samples : 0\n", ": line 11: the blanks and line ends up to this one " + bound},
        // Lines 5 on: a row and 16777204 blanks each, after 7 blanks before.
        {"library rows padded", "h # p # \nsrc 5 0\n1\nstroke 0 999999\n",
         row + std::string(line - row.size(), '\t') + "\n", "# strokes : 1   # samples : 9\n",
         ": line 13: the blanks and line ends up to this one " + bound},
        // Lines 4 on: an empty stroke and 16777213 blanks each, after 4.
        {"strokes padded", "h # p # \nsrc 5 0\n1000000\n", "s 0 0" + std::string(line - 6, ' ') + "\n",
         "# strokes : 1000000   # samples : 0\n", ": line 12: the blanks and line ends up to this one " + bound},
        // Words padded with what is no blank: lines 5 on, a row of 16777209
        // bytes of words (a value with leading zeros), after 19; lines 4
        // on, an empty stroke of 16777212 (its first word), after 12.
        {"values padded with zeros", "h # p # \nsrc 5 0\n1\nstroke 0 999999\n",
         "0 0 " + std::string(line - 20, '0') + ".1 .2 .3 4 .5 .6\n", "# strokes : 1   # samples : 17\n",
         ": line 21: the words up to this line come to more than 268435456 bytes, more than a stroke file may hold;"},
        {"strokes of long words", "h # p # \nsrc 5 0\n1000000\n", std::string(line - 6, 's') + " 0 0\n",
         "# strokes : 1000000   # samples : 0\n",
         ": line 20: the words up to this line come to more than 268435456 bytes, more than a stroke file may hold;"},
    });
}

// Blanks after the last stroke of a file of known size count toward the
// same bound: a file of gigabytes of line ends was read to its end.
// Within the bound they are read as the end of the file.
TEST(FileLoader, BlanksAfterTheLastStrokeCountTowardTheBound)
{
    // 15 blanks up to the row's line end.
    const std::string text = "h # p # \nsrc 5 0\n1\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n";
    scratchDir dir;
    const std::string path = dir.str() + "trailing.cyn";
    {
        std::ofstream out(path, std::ios::binary);
        out << text << std::string(FileLoader::kMaxBlankBytes - 15, '\n');
    }
    stylusStrokeLibrary atTheBound(0);
    EXPECT_EQ(load(atTheBound, path).err, "");
    EXPECT_EQ(atTheBound.numStrokes(), 1);

    std::ofstream(path, std::ios::app) << ' ';
    stylusStrokeLibrary pastIt(0);
    const cynReadReport report = FileLoader().readCynFile(&pastIt, path);
    EXPECT_EQ(report.error, "line 134217719: the blanks and line ends up to this one come to more than 134217728 "
                            "bytes, more than a stroke file may hold");
    EXPECT_FALSE(report.unreadRest);
    EXPECT_EQ(pastIt.numStrokes(), 1);
}

// A line of 20 GiB after the second mark, in a sparse file (which costs no
// disk), is refused once the bound of a line is read, not read whole.
TEST(FileLoader, AHugeLineAfterTheSecondMarkIsRefusedAtTheBound)
{
    scratchDir dir;
    const std::string path = dir.str() + "sparse.cyn";
    const std::string head = "h # p #", tail = "\nsrc 5 0\n1\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
    ASSERT_EQ(::lseek(fd, off_t(20) << 30, SEEK_SET), off_t(20) << 30);
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
    ::close(fd);
    stylusStrokeLibrary library(0);
    const loadResult r = load(library, path);
    EXPECT_EQ(r.out, "# strokes : 0   # samples : 0\n");
    EXPECT_EQ(r.err, "Malformed library file " + path +
                         ": line 1 is longer than 16777216 bytes, more than a line of a stroke file may hold; "
                         "kept 0 strokes with 0 samples read before it\n");
    EXPECT_EQ(library.numStrokes(), 0);
}

stylusStrokeLibrary* makeQuerySet()
{
    auto* query = new stylusStrokeLibrary(1);
    query->_name = "query.set";
    query->_headerNumber = 12;
    query->addStylusStroke(makeStroke({{0.0, 0.11, 0.21, 0.31, 41, 0.51, 0.61},
                                       {0.01, 0.12, 0.22, 0.32, 42, 0.52, 0.62}}));
    query->addStylusStroke(makeStroke({{0.5, 0.3, 0.4, 0.9, 350, -0.25, 0.125}}));
    // Results differ from inputs: the file holds the results.
    for (stylusStroke* st : query->_strokes)
        for (stylusStrokeSample* s : st->_strokeSamples)
            for (int a : {attr::Time, attr::XCoord, attr::YCoord, attr::Pressure, attr::Rotation,
                          attr::XTilt, attr::YTilt})
                s->_result[a] = s->_input[a] * 2 + 1.0 / 3;
    return query;
}

TEST(FileLoader, WritesResultsAndReadsThemBack)
{
    scratchDir dir;
    std::unique_ptr<stylusStrokeLibrary> query(makeQuerySet());
    stylusStrokeLibrary library(0);
    library._name = "English1";
    const std::vector<int> savedKnown = gKnownList, savedUnknown = gUnknownList,
                           savedBoth = gBothList;
    gKnownList = {};
    gUnknownList = {};
    gBothList = {attr::XVelocity, attr::YVelocity};
    gTypeOfSearchingMethod = "FlannKnn";
    FileLoader().writeSynthesisOutputToCynFile(&library, query.get(), dir.str());
    gTypeOfSearchingMethod.clear();
    gKnownList = savedKnown;
    gUnknownList = savedUnknown;
    gBothList = savedBoth;

    const std::string text = readFile(dir.str() + "query.set.cyn");
    const std::string expectedHead =
        "#\nVersion 0.0\nLibrary : English1\nQuery   : query.set\nSearch method : FlannKnn\n\n";
    EXPECT_EQ(text.substr(0, expectedHead.size()), expectedHead);
    for (const char* line :
         {"\nBoth Known and Unknown : XVelocity YVelocity \n", "\nParameters : \npastTimeWindow : 0.13\n",
          "\nturning_angle : 1.0472\n", "\nnumAnchorPenalty : 1e-05\npastNumSample : 8\n",
          "\nnumCrossFade : 6\npose_repeatCost (pose) : 3\n",
          "\npose_shortCost (pose) : 3\nvelocity_repeatCost (velocity) : 6\n",
          "\nvelocity_shortCost (velocity) : 3\n#\n\nvandelor 12\n1\nunrelated\n\n\n2\nstroke 0\n2\n",
          // index in 4, then 7 values in 13 each, blank separated
          "\n1    0.353333      0.573333      0.773333      0.973333      84.3333       1.37333       1.57333      \n\nstroke 1\n1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("\nKnown : "), std::string::npos);
    EXPECT_EQ(text.find("\nUnknown : "), std::string::npos);

    stylusStrokeLibrary back(0);
    const loadResult r = load(back, dir.str() + "query.set.cyn");
    EXPECT_EQ(r.out, "# strokes : 2   # samples : 3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(back._name, "query.set");
    EXPECT_EQ(back._headerNumber, 12);
    EXPECT_EQ(back._cynElement.labelWords, std::vector<sharedText>{"unrelated"});
    ASSERT_EQ(back._cynElement.headerTexts.size(), 2u);
    EXPECT_EQ(back._cynElement.headerTexts[0], "");
    ASSERT_EQ(back.numStrokes(), 2);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(back.stroke(s)->numSamples(), query->stroke(s)->numSamples());
        for (int j = 0; j < back.stroke(s)->numSamples(); ++j)
            for (int a : {attr::Time, attr::XCoord, attr::YCoord, attr::Pressure, attr::Rotation,
                          attr::XTilt, attr::YTilt}) {
                const double want = query->stroke(s)->sample(j)->_result[a];
                EXPECT_NEAR(back.stroke(s)->sample(j)->_input[a], want, std::abs(want) * 1e-5)
                    << s << "," << j << " " << attributeNames[a];
            }
    }
}

TEST(FileLoader, ResultFileGoesToTheResultFolderOrReportsWhyNot)
{
    scratchDir dir;
    std::unique_ptr<stylusStrokeLibrary> query(makeQuerySet());
    stylusStrokeLibrary library(0);
    const std::filesystem::path nested = dir.path() / "a" / "b" / "c" / "d";
    std::filesystem::create_directories(nested);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(nested);
    // The full path, as resolved from the working directory.
    const std::string full =
        (std::filesystem::canonical(dir.path()) / "results" / "query.set.cyn").string();

    bool wrote = true;
    std::string path;
    const std::string err = stderrOf([&] {
        const std::string out = stdoutOf([&] {
            wrote = FileLoader().writeSynthesisOutputToCynFile(&library, query.get(), gResultFolder, &path);
        });
        EXPECT_EQ(out, "");
    });

    std::filesystem::create_directory(dir.path() / "results");
    const bool wroteThen = FileLoader().writeSynthesisOutputToCynFile(&library, query.get(), gResultFolder, &path);
    std::filesystem::current_path(saved);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(err, "The results folder " + (std::filesystem::canonical(dir.path()) / "results").string() +
                       " does not exist; the results are not saved to " + full + "\n");
    EXPECT_TRUE(wroteThen);
    EXPECT_EQ(path, full);
    EXPECT_TRUE(std::filesystem::exists(full));
    EXPECT_FALSE(std::filesystem::exists(full + ".part"));
}

// Restores the file size limit and SIGXFSZ on leaving.
class fileSizeLimit {
public:
    explicit fileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_before);
        _handler = std::signal(SIGXFSZ, SIG_IGN);  // writes past it fail instead
        rlimit limit = _before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~fileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _handler);
    }
    fileSizeLimit(const fileSizeLimit&) = delete;
    fileSizeLimit& operator=(const fileSizeLimit&) = delete;

private:
    rlimit _before;
    void (*_handler)(int);
};

// A write that fails part-way (here the file size limit, as a full disk
// would) reports the full path and leaves neither a partial file nor a
// damaged earlier one.
TEST(FileLoader, FailedResultWriteLeavesTheEarlierFileIntact)
{
    scratchDir dir;
    std::unique_ptr<stylusStrokeLibrary> query(makeQuerySet());
    stylusStrokeLibrary library(0);
    const std::string path = dir.str() + "query.set.cyn";
    writeFile(path, "an earlier result\n");

    bool wrote = true;
    const std::string err = stderrOf([&] {
        fileSizeLimit limit(600);  // the header alone is longer
        wrote = FileLoader().writeSynthesisOutputToCynFile(&library, query.get(), dir.str());
    });
    EXPECT_FALSE(wrote);
    EXPECT_EQ(err, "Writing the file " + std::filesystem::canonical(path).string() +
                       " failed (File too large); the results are not saved\n");
    EXPECT_EQ(readFile(path), "an earlier result\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "a partial file is left";

    // Without the limit the file is replaced, and keeps its permissions.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    EXPECT_TRUE(FileLoader().writeSynthesisOutputToCynFile(&library, query.get(), dir.str()));
    EXPECT_EQ(readFile(path).substr(0, 14), "#\nVersion 0.0\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

}  // namespace
