// The recorded-stroke file: names, text, round trip, read errors, safe saving
// and loads off the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <csignal>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../captured_output.h"
#include "RecordedFile.h"
#include "app_fakes.h"
#include "fifo_helpers.h"

namespace {

using apptest::openWriter;
using apptest::waitUntilClosed;
using apptest::writeText;

// Reads the whole file into a string; a path that does not open gives an empty string rather than
// an error, so callers notice it only by comparing the text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream truncates the file and is destroyed at the end of the statement, which
// flushes and closes it, so the file is complete before the next line loads it.
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Gives each test its own fresh directory, made by mkdtemp in SetUp and removed with everything in
// it by TearDown, so the files, folders, links and FIFOs one test makes never meet another's.
class RecordedFile : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // array; on failure it returns null and the test stops before `dir` is set.
        char tmpl[] = "/tmp/qm-recorded-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // The path is single-quoted for the shell, and rm -rf also takes away the folders, links and
    // FIFOs a test leaves inside.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

// The tool line that opens every stroke: serializeRecorded writes it exactly, 105 bytes with its
// line end, and the helpers below put it before each stroke's sample count.
const char kTool[] =
    "0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000006 <NULL>\n";

// Builds one sample line from the nine fields every line starts with, followed by `numbers`, which
// give fields 10 to 21: when, whereX, whereY, z, pressure, rotation, xtilt, ytilt, thumbWheel, two
// one-character fields and the capabilities. The first of the two, 't' or 'f', marks whether the
// sample is real.
std::string sampleLine(const char* numbers) { return std::string("f f f f f f f f 0x20202020 ") + numbers + "\n"; }

// Loads the file at `path` of one stroke: it loads (`loads`) with `said` as
// its first note (or none when empty), or fails with `said` as the error.
void expectLoad(const std::string& path, bool loads, const std::string& said)
{
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
    EXPECT_EQ(loadRecorded(path, strokes, error, leftOut), loads);
    EXPECT_EQ(strokes.size(), loads ? 1u : 0u);
    // On a load the first note in leftOut is compared, or "" when there is none; on a failure the
    // error is compared, so one string checks either outcome.
    EXPECT_EQ(loads ? (leftOut.empty() ? "" : leftOut[0]) : error, said);
}

// The suffix check is case-sensitive and needs the dot: "a.TXT" and "txt" still get ".txt", while
// ".txt" on its own counts as ending so, and the empty name becomes ".txt".
TEST(RecordedFileName, AppendsTxtUnlessItEndsSo)
{
    const char* cases[][2] = {
        {"strokes", "strokes.txt"}, {"strokes.txt", "strokes.txt"}, {"a.TXT", "a.TXT.txt"},
        {"txt", "txt.txt"}, {".txt", ".txt"}, {"", ".txt"},
    };
    for (auto& c : cases)
        EXPECT_EQ(recordedFileName(c[0]), c[1]);
    const std::string longName(5000, 'a');  // longer than any fixed buffer
    // 5000 characters plus the four of ".txt" give 5004.
    EXPECT_EQ(recordedFileName(longName).size(), 5004u);
}

TEST(RecordedFileText, HeaderToolLineAndSampleLine)
{
    // Two strokes of 5 and 7 samples: the file is a header, then for each stroke the tool line, a
    // sample count in 8 hexadecimal digits, one line per sample and a blank line.
    Stroke a(5, apptest::at(0, 0)), b(7, apptest::at(0, 0));
    a[0] = {512, 256, 0.5f, 0.1f, -0.2f, 90, 0.03f, true};
    const std::string text = serializeRecorded({a, b});
    std::istringstream in(text);
    std::string l;
    std::getline(in, l);
    // Version 5, coordinate kind 't', then the stroke count 2, each number padded to 8 hexadecimal
    // digits after 0x.
    EXPECT_EQ(l, "0x00000005 t 0x00000002");
    std::getline(in, l);
    EXPECT_EQ(l + "\n", kTool);
    EXPECT_EQ(l.size() + 1, 105u);
    std::getline(in, l);
    EXPECT_EQ(l, "0x00000005");
    std::getline(in, l);
    // Positions are stored as fractions of 1024, so x 512 and y 256 become 0.5 and 0.25. The time
    // 0.03 comes first, and pressure 0.5 follows z, then rotation 90 and the tilts 0.1 and -0.2:
    // the file's order, not the order of sample_t.
    EXPECT_EQ(l + "\n",
              sampleLine("0.030000 0.500000 0.250000 0 0.500000 90.000000 0.100000 -0.200000 0 t f 0x78"));
    // Skips the first stroke's other four samples, so the next line is the blank one that ends it.
    for (int i = 0; i < 4; ++i)
        std::getline(in, l);
    std::getline(in, l);
    EXPECT_EQ(l, "");
    std::getline(in, l);
    // The first of these two reads takes the second stroke's tool line; the second gives its
    // count, 7.
    std::getline(in, l);
    EXPECT_EQ(l, "0x00000007");
}

TEST_F(RecordedFile, MouseStrokeSavesAndLoadsBack)
{
    // Records a stroke dragged through five window positions at y 500, saves it, loads it back and
    // compares it sample by sample.
    apptest::Rig rig;
    rig.app.m_ui_recording = true;
    rig.drag({200, 205, 210, 215, 220}, 500);
    const std::string base = dir + "/strokes";
    rig.app.SaveFile(base.c_str());
    const std::string text = readAll(base + ".txt");
    // Six sample lines of 103 bytes (4 moves + 2 samples) after 141 bytes of header, tool line,
    // count and closing blank line: 6 × 103 + 141 = 759.
    EXPECT_EQ(text.size(), 759u);
    // The first sample: x 200 of 1024 is 0.195312, and window y 500 is stored as 0.510742, which
    // is 523 of 1024; the mouse sample has pressure 1 and no tilt or rotation.
    EXPECT_NE(text.find(sampleLine("0.000000 0.195312 0.510742 0 1.000000 0.000000 0.000000 0.000000 0 t f 0x00")),
              std::string::npos);

    const Stroke saved = rig.app.m_recorded[0];
    // forgetRecorded empties the recording, so whatever follows can only come from the file.
    rig.app.forgetRecorded();
    rig.app.LoadFile((base + ".txt").c_str());
    ASSERT_EQ(rig.app.m_recorded.size(), 1u);
    // The count of 6 is rebuilt from the loaded file, not kept from the drag.
    EXPECT_EQ(rig.app.m_recorded_samples, 6);
    const Stroke& back = rig.app.m_recorded[0];
    ASSERT_EQ(back.size(), saved.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Six decimals of a fraction of 1024 hold a position to within about 0.0005 pixels, inside
        // the 1e-3 allowed.
        EXPECT_NEAR(back[i].x, saved[i].x, 1e-3);
        EXPECT_NEAR(back[i].y, saved[i].y, 1e-3);
        EXPECT_NEAR(back[i].t, saved[i].t, 1e-6);
        EXPECT_EQ(back[i].hasPose, saved[i].hasPose);
    }
}

TEST_F(RecordedFile, SamplesThatAreNotRealAreSkipped)
{
    const std::string path = dir + "/skip.txt";
    // The first stroke's second sample and the second stroke's only sample have 'f' as the first
    // of the two one-character fields, so both are dropped. The second stroke is then left with no
    // samples and is not kept, although the header counts two.
    writeAll(path, std::string("0x00000005 t 0x00000002\n") + kTool + "0x00000002\n" +
                       sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78") + sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 f f 0x78") +
                       "\n" + kTool + "0x00000001\n" + sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 f f 0x00") + "\n");
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
    ASSERT_TRUE(loadRecorded(path, strokes, error, leftOut)) << error;
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].size(), 1u);
    // 0.5 of 1024.
    EXPECT_FLOAT_EQ(strokes[0][0].x, 512);
}

TEST_F(RecordedFile, ReadErrorsNameTheFileAndWhatIsWrong)
{
    const std::string good = sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78");
    const std::string header = "0x00000005 t 0x00000001\n";
    const std::string oneStroke = header + kTool + "0x00000002\n" + good;
    const std::string longToken(600, 'x');
    const std::string path = dir + "/bad.txt";
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // after "read error on (s,i): " and the path
    } cases[] = {
        {"empty", "", "(-1,-1): the file is empty"},
        {"header cut", "0x00000005 t", "(-1,-1): the header is cut short: it ends before the stroke count"},
        {"version", "0x00000004 t 0x00000001\n",
         "(-1,-1): the header gives version 4 with coordinate kind \"t\": only version 5 with kind 't' is read"},
        {"kind", "0x00000005 s 0x00000001\n",
         "(-1,-1): the header gives version 5 with coordinate kind \"s\": only version 5 with kind 't' is read"},
        {"kind of two characters", "0x00000005 tt 0x00000001\n",
         "(-1,-1): the header: the coordinate kind \"tt\" is not one character"},
        {"tool", header + "0x11", "(0,-1): stroke 0: the tool line is cut short: it ends before name 1 of 4"},
        {"count", header + kTool + "zz", "(0,-1): stroke 0: the sample count \"zz\" is not a hexadecimal number"},
        {"short sample", oneStroke + "f f f 0x20202020 0.1\n",
         "(0,1): stroke 0, sample 1: the sample line: field 4 (optionKey) \"0x20202020\" is not one character"},
        {"cut sample", oneStroke + "f f f f f f f f 0x20202020 0.1\n",
         "(0,1): stroke 0, sample 1: the sample line is cut short: it ends before field 11 (whereX)"},
        {"not a number", oneStroke + sampleLine("0.0 0.5 half 0 1 0 0 0 0 t f 0x78"),
         "(0,1): stroke 0, sample 1: the sample line: field 12 (whereY) \"half\" is not a number"},
        {"long token", header + "0x11 " + longToken + "\n",
         "(0,-1): stroke 0: the tool line: name 1 of 4 is longer than 255 characters"},
        // Numbers past 32 bits, which a 32-bit read would wrap.
        {"version past 32 bits", "0x100000005 t 0x00000001\n",
         "(-1,-1): the header: the version \"0x100000005\" does not fit in 32 bits"},
        {"stroke count past 32 bits", "0x00000005 t 0x100000002\n" + std::string(kTool),
         "(-1,-1): the header: the stroke count \"0x100000002\" does not fit in 32 bits"},
        {"sample count past 32 bits", header + kTool + "0x100000002\n" + good + good + good,
         "(0,-1): stroke 0: the sample count \"0x100000002\" does not fit in 32 bits"},
        {"tool id past 32 bits", header + "0x1000000011 15CWandscriberObj\n",
         "(0,-1): stroke 0: the tool line: id 1 of 4 \"0x1000000011\" does not fit in 32 bits"},
        // A hexadecimal number needs a digit: "0x78" cut to "0x".
        {"capabilities cut to 0x", oneStroke + "f f f f f f f f 0x20202020 0.0 0.5 0.5 0 1 0 0 0 0 t f 0x",
         "(0,1): stroke 0, sample 1: the sample line: field 21 (capabilities) \"0x\" has no digit"},
        {"version 0x", "0x t 0x00000001\n", "(-1,-1): the header: the version \"0x\" has no digit"},
        {"count with a sign", header + kTool + "-2\n",
         "(0,-1): stroke 0: the sample count \"-2\" is not a hexadecimal number"},
        {"pressure out of range", header + kTool + "0x00000001\n" + sampleLine("0.0 0.5 0.5 0 1.5 0 0 0 0 t f 0x78"),
         "(0,0): stroke 0, sample 0: its pressure, 1.5, lies outside 0 to 1"},
    };
    // The sample errors point at index 1 because oneStroke's count is 2 and its sample 0 is good.
    // Each count past 32 bits is followed by enough data that a value wrapped to 2 would have
    // loaded.
    for (const Case& c : cases) {
        writeAll(path, c.text);
        // The output starts out holding a stroke, so the check below shows that a failed load
        // empties it rather than merely adding nothing.
        std::vector<Stroke> strokes = {Stroke(3, apptest::at(0, 0))};
        std::string error;
        std::vector<std::string> leftOut;
        EXPECT_FALSE(loadRecorded(path, strokes, error, leftOut)) << c.name;
        EXPECT_TRUE(strokes.empty()) << c.name;
        // The prefix up to the first blank, such as "(0,1): ", goes before the path: "read error
        // on (0,1): <path>: stroke 0, ...".
        const std::string at = c.error.substr(0, c.error.find(' ') + 1);
        EXPECT_EQ(error, "read error on " + at + path + ": " + c.error.substr(at.size())) << c.name;
    }
}

// A read the system refuses part-way through a file is reported as such,
// also where it cuts the last field short; after the last stroke's data it
// is a note of the load.
TEST_F(RecordedFile, AReadThatFailsPartWayIsReported)
{
    const std::string header = "0x00000005 t 0x00000001\n";
    const std::string whole = header + kTool + "0x00000001\n" + sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78");
    const std::string path = dir + "/failing.txt";
    writeAll(path, whole + "\n");
    // The reads of the file give its first `readable` bytes, then fail.
    static std::size_t readable;
    // These are static, so the lambda can use them without capturing anything.
    static std::size_t given;
    given = 0;
    // The loader reads through gRecordedFileRead, which here gives the file's first `readable`
    // bytes, then fails with EIO; it is set back to read at the end.
    gRecordedFileRead = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (given == readable) {
            errno = EIO;
            return -1;
        }
        // Each read is cut to what is left of `readable`, so the failure comes exactly at that
        // byte even when the loader asks for more.
        const ssize_t n = read(fd, buffer, std::min(count, readable - given));
        // A negative result adds nothing to the count.
        given += n > 0 ? std::size_t(n) : 0;
        return n;
    };
    struct Case {
        const char* name;
        std::size_t readable;
        bool loads;
        std::string said;  // the error, or the note of the load
    } cases[] = {
        {"inside the last field", whole.size() - 2, false,
         "read error on (0,0): cannot read \"" + path + "\": Input/output error"},
        {"inside the header", 4, false, "read error on (-1,-1): cannot read \"" + path + "\": Input/output error"},
        {"after the last stroke", whole.size(), true,
         "the file cannot be read after its last stroke (Input/output error): the rest of the file was not read"},
    };
    // Cut two bytes before the end, the failure falls inside the last field and fails the load at
    // (0,0); after four bytes it falls inside the header; with the whole stroke given, only the
    // final line end is refused, so the load succeeds with a note.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readable = c.readable;
        given = 0;
        expectLoad(path, c.loads, c.said);
    }
    // The real read is restored so that later tests read files normally.
    gRecordedFileRead = read;
}

// A file holds at most 64 MiB of blanks and line ends in all: a stream of
// line ends without end is refused there, and a file at the bound loads.
TEST_F(RecordedFile, BlanksAreBoundedInAll)
{
    // 64 << 20 = 67,108,864 bytes of blanks and line ends, counted over the whole file.
    constexpr std::size_t kBound = std::size_t(64) << 20;
    const std::string header = "0x00000005 t 0x00000001\n";
    const std::string whole = header + kTool + "0x00000001\n" + sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78");
    // The blanks already in one valid stroke; padding with kBound minus these brings the first
    // case to exactly the bound.
    const std::size_t blanks = std::size_t(std::count_if(whole.begin(), whole.end(), [](char c) {
        return c == ' ' || c == '\n';
    }));
    const std::string path = dir + "/blanks.txt";
    const std::string past = "the blanks and line ends up to here are more than the 67108864 bytes a recorded file may hold";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        std::string said;  // the error, or the note of a load
    } cases[] = {
        {"at the bound, after the last stroke", whole + std::string(kBound - blanks, '\n'), true, ""},
        {"one past it, after the last stroke", whole + std::string(kBound - blanks + 1, '\n'), true,
         "the file goes on after its last stroke (the header gives 1): the rest of the file was not read"},
        {"one past it, before the first tool line", header + std::string(kBound, ' ') + kTool, false,
         "read error on (0,-1): " + path + ": stroke 0: the tool line: before id 1 of 4, " + past},
        {"one past it, before the first field", std::string(kBound + 1, '\n') + header, false,
         "read error on (-1,-1): " + path + ": " + past},
    };
    // Past the bound after the last stroke the file still loads, with the note about extra text.
    // Before the first tool line or the first field the same excess refuses the file, and the
    // (s,i) prefix shows how far the read had got.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.text);
        expectLoad(path, c.loads, c.said);
    }

    // Line ends without end through a FIFO: refused at the bound, and the
    // writer then finds the FIFO closed.
    const std::string fifo = dir + "/endless";
    // A FIFO has no end: the writer thread sends line ends until the loader stops reading and
    // closes its side.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The default action of SIGALRM ends the process, so a loader that never stops fails the run
    // after 120 seconds instead of hanging it.
    alarm(120);  // a reader that never stops fails the test
    // SIGPIPE is ignored, so a write after the reader has closed returns EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    int writeError = 0;
    std::thread writer([&] {
        const int fd = openWriter(fifo);
        const std::string block(1 << 16, '\n');
        // Writes 64 KiB blocks of line ends until a write fails; if the open failed, the loop does
        // not run.
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        writeError = errno;
        if (fd >= 0)
            close(fd);
    });
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
    EXPECT_FALSE(loadRecorded(fifo, strokes, error, leftOut));
    // Joining first means writeError holds the writer's last errno before it is checked.
    writer.join();
    // Cancels the alarm and restores SIGPIPE for the tests that follow.
    alarm(0);
    std::signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(error, "read error on (-1,-1): " + fifo + ": " + past);
    // EPIPE shows that the loader closed its end rather than reading on.
    EXPECT_EQ(writeError, EPIPE);
}

TEST_F(RecordedFile, WhatFollowsACompleteFileIsReportedAndTheFileLoads)
{
    const std::string body = kTool + std::string("0x00000001\n") + sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78") + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t strokes;
    } cases[] = {
        {"garbage", "0x00000005 t 0x00000001\n" + body + "garbage\n", 1},
        {"body repeated", "0x00000005 t 0x00000001\n" + body + body, 1},
        {"no strokes, then strokes", "0x00000005 t 0x00000000\n" + body, 0},
    };
    const std::string path = dir + "/more.txt";
    // Each file meets its header's count and then carries more. LoadFile keeps the counted strokes
    // and prints one note, with the quoted path, to standard error. With a count of 0 the whole
    // body is extra, so no stroke loads.
    for (const Case& c : cases) {
        writeAll(path, c.text);
        apptest::Rig rig;
        testing::internal::CaptureStderr();
        rig.app.LoadFile(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig.app.m_recorded.size(), c.strokes) << c.name;
        EXPECT_EQ(err, "\"" + path + "\": the file goes on after its last stroke (the header gives " +
                           std::to_string(c.strokes) + "): the rest of the file was not read\n")
            << c.name;
    }
    // Blank lines after the last stroke are no more data.
    writeAll(path, "0x00000005 t 0x00000001\n" + body + "\n \n\t\n");
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
    // Only blanks, a tab and line ends follow the stroke, so the load succeeds with no note.
    ASSERT_TRUE(loadRecorded(path, strokes, error, leftOut)) << error;
    EXPECT_TRUE(leftOut.empty());
}

// Fields are separated by the blanks and line ends of the "C" locale, any
// of them; a byte past ASCII joins the field it touches.
TEST_F(RecordedFile, FieldsAreSeparatedByTheBlanksOfTheCLocale)
{
    // Tab, vertical tab, form feed, carriage return and spaces all separate fields here, and the
    // line ends in CR LF.
    const std::string line = "f\tf\vf\ff\rf f f f 0x20202020 0.01\t0.25\v0.5\f0 1 0 0 0 0 t f 0x78\r\n";
    const std::string path = dir + "/blanks.txt";
    // The header and count use the same mix; the count gives 2 samples, both copies of this line.
    writeAll(path, "0x00000005\tt\f0x00000001\r\n" + std::string(kTool) + "0x00000002\v\n" + line + line);
    std::vector<Stroke> strokes;
    std::string error;
    std::vector<std::string> leftOut;
    ASSERT_TRUE(loadRecorded(path, strokes, error, leftOut)) << error;
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes[0].size(), 2u);
    // x 0.25 and y 0.5 of 1024.
    EXPECT_EQ(strokes[0][1].x, 256.0f);
    EXPECT_EQ(strokes[0][1].y, 512.0f);
    EXPECT_EQ(strokes[0][1].t, 0.01f);

    std::string joined = line;
    // A byte above 127 put directly after whereY joins that field, and "0.5" plus the byte is no
    // number; the error shows the byte as '?'.
    joined.replace(joined.find("0.5"), 3, "0.5\xa0");
    writeAll(path, "0x00000005 t 0x00000001\n" + std::string(kTool) + "0x00000001\n" + joined);
    EXPECT_FALSE(loadRecorded(path, strokes, error, leftOut));
    EXPECT_EQ(error, "read error on (0,0): " + path +
                         ": stroke 0, sample 0: the sample line: field 12 (whereY) \"0.5?\" is not a number");
}

TEST_F(RecordedFile, NumbersOutsideTheirRangesAreReadErrors)
{
    // The numbers of a sample line: when, whereX, whereY, z, pressure,
    // rotation, xtilt, ytilt, thumbWheel.
    enum { When = 0, X = 1, Y = 2, Pressure = 4, Rotation = 5, TiltX = 6, TiltY = 7 };
    struct Case {
        int field;
        const char* value;
        bool accepted;
    } cases[] = {
        {When, "nan", false},       {When, "inf", false},     {When, "1e30", true},
        {X, "nan", false},          {X, "-inf", false},       {X, "2.000001", false},
        {X, "20", false},           {X, "-1.000001", false},  {X, "2", true},
        {X, "-1", true},            {Y, "1e9", false},        {Y, "-1.5", false},
        {Y, "2", true},             {Pressure, "1e30", false}, {Pressure, "1.000001", false},
        {Pressure, "-0.000001", false}, {Pressure, "0", true}, {Pressure, "nan", false},
        {Rotation, "360.0001", false}, {Rotation, "-1", false}, {Rotation, "360", true},
        {TiltX, "1.000001", false}, {TiltX, "-1", true},      {TiltY, "-1.000001", false},
        {TiltY, "1", true},         {TiltY, "inf", false},
    };
    const std::string path = dir + "/range.txt";
    for (const Case& c : cases) {
        // All nine start out valid, so only the changed field can cause a refusal.
        std::string numbers[9] = {"0.0", "0.5", "0.5", "0", "1", "0", "0", "0", "0"};
        numbers[c.field] = c.value;
        std::string line;
        for (const std::string& n : numbers)
            line += n + " ";
        writeAll(path, std::string("0x00000005 t 0x00000001\n") + kTool + "0x00000002\n" +
                           sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78") + sampleLine((line + "t f 0x78").c_str()));
        // A stroke already in the output shows that a refused load empties it and an accepted one
        // replaces it with exactly one stroke.
        std::vector<Stroke> strokes = {Stroke(3, apptest::at(0, 0))};
        std::string error;
        std::vector<std::string> leftOut;
        const bool loaded = loadRecorded(path, strokes, error, leftOut);
        EXPECT_EQ(loaded, c.accepted) << "field " << c.field << " = " << c.value << ": " << error;
        EXPECT_EQ(strokes.size(), c.accepted ? 1u : 0u) << "field " << c.field << " = " << c.value;
        if (!c.accepted) {
            // A refusal names stroke 0, sample 1: the changed line, after the valid sample 0.
            EXPECT_EQ(error.rfind("read error on (0,1): ", 0), 0u) << error;
        }
    }
}

TEST_F(RecordedFile, RecordingKeepsFarOffStrokesLoadable)
{
    // A drag far beyond the canvas with a pose out of every range.
    apptest::Rig rig;
    rig.app.m_ui_recording = true;
    rig.app.m_pen.pressure = 7;
    rig.app.m_pen.tiltX = -3;
    rig.app.m_pen.tiltY = 3;
    rig.app.m_pen.rotation = 1000;
    rig.drag({200, 3000, 6000, 9000, 12000}, -5000);
    ASSERT_EQ(rig.app.m_recorded.size(), 1u);
    const std::string base = dir + "/far";
    rig.app.SaveFile(base.c_str());
    rig.app.forgetRecorded();
    testing::internal::CaptureStderr();
    rig.app.LoadFile((base + ".txt").c_str());
    // An empty standard error means no sample was refused and no stroke was left out on the way
    // back.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(rig.app.m_recorded.size(), 1u);
    const sample_t& last = rig.app.m_recorded[0].back();
    // The stroke comes back with each value at the edge of its load range. x 12000 and window y
    // -5000 end at 2048 (two canvases); pressure 7 ends at 1; tilts -3 and 3 end at -1 and 1;
    // rotation 1000 ends at 360.
    EXPECT_FLOAT_EQ(last.x, 2048);
    EXPECT_FLOAT_EQ(last.y, 2048);
    EXPECT_FLOAT_EQ(last.pressure, 1);
    EXPECT_FLOAT_EQ(last.tiltX, -1);
    EXPECT_FLOAT_EQ(last.tiltY, 1);
    EXPECT_FLOAT_EQ(last.rotation, 360);
}

// The text of one stroke in the file through the given points (fractions
// of the canvas, y from the bottom), each a real sample with a pose.
std::string strokeText(const std::vector<std::pair<float, float>>& points)
{
    char count[16];
    // %#010x counts the 0x within its 10 characters, so 3 prints as 0x00000003, the form the
    // loader reads.
    std::snprintf(count, sizeof count, "%#010x\n", unsigned(points.size()));
    std::string text = kTool + std::string(count);
    float t = 0;
    for (const auto& p : points) {
        char numbers[128];
        // Each point becomes a real sample with pressure 0.5, its time 0.01 after the one before.
        std::snprintf(numbers, sizeof numbers, "%f %f %f 0 0.5 0 0 0 0 t f 0x78", t, p.first, p.second);
        text += sampleLine(numbers);
        t += 0.01f;
    }
    // The blank line closes the stroke.
    return text + "\n";
}

std::string fileText(const std::vector<std::string>& strokes)
{
    char header[32];
    // A header of version 5 and kind 't' giving the number of strokes that follow.
    std::snprintf(header, sizeof header, "%#010x t %#010x\n", 5u, unsigned(strokes.size()));
    std::string text = header;
    for (const std::string& s : strokes)
        text += s;
    return text;
}

// A stroke of `segments` straight segments between two points and back.
std::string zigzag(int segments, std::pair<float, float> a, std::pair<float, float> b)
{
    std::vector<std::pair<float, float>> points;
    // segments + 1 points alternating a, b, a, ...: zigzag(21, ...) has 22 samples and 21
    // segments, each the distance from a to b.
    for (int i = 0; i <= segments; ++i)
        points.push_back(i % 2 ? b : a);
    return strokeText(points);
}

TEST_F(RecordedFile, LoadReadsAnExistingNameAsGivenAndElseWithTxt)
{
    // Loading tries the name as given first and falls back to the name with ".txt". "rec" loads
    // itself, not rec.txt; "only" has no file of its own and loads only.txt; "folder" is a folder,
    // so folder.txt is read. Each expected x is that file's fraction times 1024.
    const auto oneStroke = [](float x) { return fileText({strokeText({{x, 0.5f}})}); };
    writeAll(dir + "/rec1.strokes", oneStroke(0.25f));
    writeAll(dir + "/rec", oneStroke(0.5f));
    writeAll(dir + "/rec.txt", oneStroke(0.75f));
    writeAll(dir + "/only.txt", oneStroke(0.125f));
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    writeAll(dir + "/folder.txt", oneStroke(1.0f));
    const struct {
        const char* name;
        float x;  // of the stroke loaded
    } cases[] = {{"rec1.strokes", 256}, {"rec", 512}, {"rec.txt", 768}, {"only", 128}, {"folder", 1024}};
    for (const auto& c : cases) {
        apptest::Rig rig;
        testing::internal::CaptureStderr();
        rig.app.LoadFile((dir + "/" + c.name).c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        ASSERT_EQ(rig.app.m_recorded.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(rig.app.m_recorded[0][0].x, c.x) << c.name;
    }
    // Nothing under either name: the report names the file with ".txt".
    apptest::Rig rig;
    testing::internal::CaptureStderr();
    rig.app.LoadFile((dir + "/none.strokes").c_str());
    // With neither file there, the report quotes the name with ".txt" added.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("cannot open \"" + dir + "/none.strokes.txt\"", 0), 0u);
}

TEST_F(RecordedFile, AStrokeThatWouldFreezePlaybackIsLeftOutAndTheRestLoads)
{
    // 723 jumps between opposite corners: a million pixels of path, which
    // playback would paint a sample per pixel of and hand the engine as a
    // third of a million samples.
    const std::string path = dir + "/corners.txt";
    // 723 segments, each a canvas diagonal of 1024 × √2 ≈ 1448.15 pixels, make about 1,047,016
    // pixels. That is over a stroke's limit, so stroke 0 is left out, while the short second
    // stroke of 2 samples loads.
    writeAll(path, fileText({zigzag(723, {0, 0}, {1, 1}), zigzag(1, {0.1f, 0.5f}, {0.2f, 0.5f})}));
    apptest::Rig rig;
    testing::internal::CaptureStderr();
    rig.app.LoadFile(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"" + path + "\": stroke 0 is left out: its path is 1047"), std::string::npos) << err;
    ASSERT_EQ(rig.app.m_recorded.size(), 1u);
    EXPECT_EQ(rig.app.m_recorded_samples, 2);

    // Playback of what loaded ends within the call, handing the engine at most 7 × 40 entries and
    // painting at most 110 marks.
    rig.app.m_ui_playback = true;
    rig.app.DoPlayback();
    EXPECT_FALSE(rig.app.m_ui_playback);
    EXPECT_LE(rig.engine.lastIn.size(), 7u * 40);
    EXPECT_LE(rig.canvas.marks.size(), 110u);
}

TEST_F(RecordedFile, LoadedPathsAreBoundedPerStrokeAndPerFile)
{
    // Segments of 3072 pixels from one canvas left of the canvas to one
    // canvas right of it: 21 of them stay within a stroke's limit, 22 pass it.
    const std::pair<float, float> left{-1, 0.5f}, right{2, 0.5f};
    // within has 22 samples and beyond has 23.
    const std::string within = zigzag(21, left, right), beyond = zigzag(22, left, right);
    const std::string path = dir + "/long.txt";
    struct Case {
        const char* name;
        std::vector<std::string> strokes;
        std::vector<std::size_t> kept;  // sample counts of the strokes loaded
        std::vector<std::string> leftOut;
    } cases[] = {
        {"within", {within}, {22}, {}},
        {"beyond", {beyond, within}, {22}, {"stroke 0 is left out: its path is 67584 pixels long"}},
        // Four strokes of 64512 pixels fill 258048 of the file's 262144.
        {"file", {within, beyond, within, within, within, within, zigzag(1, left, right)},
         {22, 22, 22, 22},
         {"stroke 1 is left out", "strokes 5 and on are left out: with them the strokes' paths would pass the "
                                  "262144 pixels a loaded file may have"}},
        // One line for all the strokes left out alike, before a full file's.
        {"several beyond", {beyond, within, beyond, beyond, within, within, within, within},
         {22, 22, 22, 22},
         {"strokes 0, 2-3 (3) are left out: each path is longer than the 65536 pixels a loaded stroke may have "
          "(stroke 0: 67584 pixels)",
          "strokes 7 and on are left out"}},
        {"a thousand beyond", std::vector<std::string>(kMaxLoadedStrokes, beyond), {},
         {"strokes 0-999 (1000) are left out: each path is longer than the 65536 pixels a loaded stroke may have "
          "(stroke 0: 67584 pixels)"}},
    };
    // In "file", stroke 1 is left out, and strokes 0, 2, 3 and 4 fill 258,048 pixels. Stroke 5
    // would pass 262,144, and from there every stroke is left out, even the last, whose 3072
    // pixels would still fit. Strokes left out for length are joined into one note, as in "0, 2-3
    // (3)".
    for (const Case& c : cases) {
        writeAll(path, fileText(c.strokes));
        std::vector<Stroke> strokes;
        std::string error;
        std::vector<std::string> leftOut;
        ASSERT_TRUE(loadRecorded(path, strokes, error, leftOut)) << c.name << ": " << error;
        std::vector<std::size_t> kept;
        for (const Stroke& s : strokes)
            kept.push_back(s.size());
        EXPECT_EQ(kept, c.kept) << c.name;
        ASSERT_EQ(leftOut.size(), c.leftOut.size()) << c.name;
        for (std::size_t i = 0; i < leftOut.size(); ++i)
            EXPECT_EQ(leftOut[i].rfind(c.leftOut[i], 0), 0u) << c.name << ": " << leftOut[i];
    }
}

// The text of a file of `strokes` strokes, each of `samples` real samples
// at one point: no path at all.
std::string stillFile(const std::vector<std::size_t>& strokes)
{
    // One real sample at the middle of the canvas, repeated, so only the sample and stroke counts
    // can limit the load.
    const std::string line = sampleLine("0.0 0.5 0.5 0 1 0 0 0 0 t f 0x78");
    std::vector<std::string> texts;
    for (std::size_t n : strokes) {
        char count[16];
        // %#010zx prints the size_t count in the loader's form.
        std::snprintf(count, sizeof count, "%#010zx\n", n);
        std::string text = kTool + std::string(count);
        // Reserved up front, since a stroke of over 65,536 lines would otherwise grow the string
        // many times.
        text.reserve(text.size() + n * line.size() + 1);
        for (std::size_t i = 0; i < n; ++i)
            text += line;
        texts.push_back(text + "\n");
    }
    return fileText(texts);
}

TEST_F(RecordedFile, LoadedStrokesAndSamplesAreBounded)
{
    const std::string path = dir + "/many.txt";
    // With N at 65,536 and a file limit of 4N: in "samples of the file", N, N, N − 1 and 2 make 3N
    // + 1, and another N would pass 4N. So strokes 4 and on go, though the last, of 3, would fit.
    // In "samples of several strokes", the strokes of 2 and 3 samples give 5.
    const std::size_t S = kMaxLoadedStrokes, N = kMaxLoadedStrokeSamples;
    struct Case {
        const char* name;
        std::vector<std::size_t> strokes;  // sample counts in the file
        std::size_t kept;                  // strokes loaded
        std::size_t samples;               // samples loaded
        std::vector<std::string> leftOut;
    } cases[] = {
        {"strokes within", std::vector<std::size_t>(S, 1), S, S, {}},
        {"one stroke too many", std::vector<std::size_t>(S + 1, 1), S, S,
         {"strokes " + std::to_string(S) + " and on are left out: a loaded file may have " + std::to_string(S) +
          " strokes"}},
        {"samples of a stroke", {N + 1, 2, N}, 2, N + 2,
         {"stroke 0 is left out: it has " + std::to_string(N + 1) + " samples, more than the " + std::to_string(N) +
          " a loaded stroke may have"}},
        {"samples of several strokes", {2, N + 2, N + 1, 3}, 2, 5,
         {"strokes 1-2 (2) are left out: each has more samples than the " + std::to_string(N) +
          " a loaded stroke may have (stroke 1: " + std::to_string(N + 2) + ")"}},
        // The file's limit counts every sample line read.
        {"samples of the file", {N, N, N - 1, 2, N, 3}, 4, 3 * N + 1,
         {"strokes 4 and on are left out: with them the file would pass the " +
          std::to_string(kMaxLoadedFileSamples) + " samples a loaded file may have"}},
    };
    for (const Case& c : cases) {
        writeAll(path, stillFile(c.strokes));
        std::vector<Stroke> strokes;
        std::string error;
        std::vector<std::string> leftOut;
        ASSERT_TRUE(loadRecorded(path, strokes, error, leftOut)) << c.name << ": " << error;
        std::size_t samples = 0;
        for (const Stroke& st : strokes)
            samples += st.size();
        EXPECT_EQ(strokes.size(), c.kept) << c.name;
        EXPECT_EQ(samples, c.samples) << c.name;
        // leftOut is compared whole here, so each note must match exactly.
        EXPECT_EQ(leftOut, c.leftOut) << c.name;
    }
}

TEST_F(RecordedFile, RecordingStopsAtTheStrokeAndSampleLimits)
{
    struct Case {
        const char* name;
        std::size_t strokes, samples;  // recorded before the drag
        int moves;                     // of the drag, which records moves + 2 samples
        const char* refused;           // the line, or null when recorded
    } cases[] = {
        {"room", kMaxLoadedStrokes - 1, 4 * (kMaxLoadedStrokes - 1), 3, nullptr},
        {"strokes full", kMaxLoadedStrokes, 4 * kMaxLoadedStrokes, 3,
         "the recording is full: this stroke was not recorded, as the recording holds the 1000 strokes a file may "
         "hold\n"},
        {"samples just fit", 1, kMaxLoadedFileSamples - 5, 3, nullptr},
        {"samples full", 1, kMaxLoadedFileSamples - 4, 3,
         "the recording is full: this stroke was not recorded, as with it the recorded strokes would pass the "
         "262144 samples a file may hold\n"},
        {"stroke too many samples", 0, 0, int(kMaxLoadedStrokeSamples) - 1,
         "stroke not recorded: it has 65537 samples, more than the 65536 a recorded stroke may have\n"},
        {"stroke of the most samples", 0, 0, int(kMaxLoadedStrokeSamples) - 2, nullptr},
    };
    // A drag of `moves` moves adds moves + 2 samples. From 262,144 − 5, a drag of 3 moves adds 5
    // and fills the file exactly; from 262,144 − 4 it would pass. 65,535 moves make 65,537
    // samples, one past a stroke's limit, while 65,534 make exactly 65,536.
    for (const Case& c : cases) {
        apptest::Rig rig;
        rig.app.m_ui_recording = true;
        rig.app.m_recorded.assign(c.strokes, Stroke(4, apptest::at(1, 2)));
        // The sample total is set directly, so the limit sees the case's total whatever the
        // strokes hold.
        rig.app.m_recorded_samples = int(c.samples);
        // moves + 1 positions at x 300, the last at 310, so the drag has `moves` moves and a
        // 10-pixel path.
        std::vector<int> xs(std::size_t(c.moves) + 1, 300);
        xs.back() = 310;
        const std::size_t painted = rig.canvas.marks.size();
        testing::internal::CaptureStderr();
        rig.drag(xs, 500);
        const std::string err = testing::internal::GetCapturedStderr();
        // A frame after the drag paints it; the stroke is painted whether or not it was recorded.
        rig.app.frameStep();
        EXPECT_GT(rig.canvas.marks.size(), painted) << c.name << ": the stroke is painted";
        EXPECT_EQ(err, c.refused ? c.refused : "") << c.name;
        EXPECT_EQ(rig.app.m_recorded.size(), c.strokes + (c.refused ? 0 : 1)) << c.name;
        // A refused stroke leaves both the stroke list and the sample total as they were.
        EXPECT_EQ(std::size_t(rig.app.m_recorded_samples), c.samples + (c.refused ? 0 : std::size_t(c.moves) + 2))
            << c.name;
    }
}

// Window positions from a to b and back, `segments` times: the pointer's
// x is the canvas x.
std::vector<int> zigzagDrag(int segments, int a, int b)
{
    std::vector<int> xs;
    // segments + 1 positions: 21 segments give 22 positions, which a drag records as 23 samples.
    for (int i = 0; i <= segments; ++i)
        xs.push_back(i % 2 ? b : a);
    return xs;
}

TEST_F(RecordedFile, RecordingKeepsToWhatALoadAcceptsAndSavesWhole)
{
    // Segments of 3072 pixels from one canvas left of the canvas to one
    // canvas right of it: 21 of them are within a stroke's limit of 65536.
    const std::vector<int> within = zigzagDrag(21, -1024, 2048);
    const char* full = "the recording is full: this stroke was not recorded";
    const char* tooLong = "stroke not recorded: its path is";
    struct Case {
        const char* name;
        std::vector<std::vector<int>> drags;
        std::vector<std::size_t> kept;  // sample counts of the strokes recorded
        std::vector<const char*> refused;  // a message per stroke left out, in order
    } cases[] = {
        // Four strokes of 64512 and one of 4096 make exactly 262144.
        {"full",
         {within, within, within, within, zigzagDrag(2, 0, 2048), zigzagDrag(2, 0, 1)},
         {23, 23, 23, 23, 4},
         {full}},
        {"too long", {zigzagDrag(22, -1024, 2048), within}, {23}, {tooLong}},
        // 32 segments of 2048 pixels: 65536 as drawn, but the file's
        // positions for these ends lie a little farther apart.
        {"too long once saved", {zigzagDrag(32, -1023, 1025), within}, {23}, {tooLong}},
    };
    for (const Case& c : cases) {
        apptest::Rig rig;
        rig.app.m_ui_recording = true;
        std::vector<std::string> refused;
        // Each drag is followed by a frame, and anything the drag wrote to standard error is kept
        // as one refusal. The 2-pixel drag at the end of "full" is refused because the total
        // already stands at 262,144.
        for (const std::vector<int>& xs : c.drags) {
            const std::size_t painted = rig.canvas.marks.size();
            testing::internal::CaptureStderr();
            rig.drag(xs, 500);
            const std::string err = testing::internal::GetCapturedStderr();
            if (!err.empty())
                refused.push_back(err);
            rig.app.frameStep();
            EXPECT_GT(rig.canvas.marks.size(), painted) << c.name << ": every stroke is painted";
        }
        std::vector<std::size_t> kept;
        for (const Stroke& s : rig.app.m_recorded)
            kept.push_back(s.size());
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(refused.size(), c.refused.size()) << c.name;
        for (std::size_t i = 0; i < std::min(refused.size(), c.refused.size()); ++i) {
            // Only the start of each refusal is checked, as the notes go on with the numbers.
            EXPECT_EQ(refused[i].rfind(c.refused[i], 0), 0u) << c.name << ": " << refused[i];
            // Each refusal is a single line.
            EXPECT_EQ(std::count(refused[i].begin(), refused[i].end(), '\n'), 1) << c.name << ": " << refused[i];
        }

        const std::string base = dir + "/session";
        // Saving and loading again must give the same sample counts and leave nothing out, so what
        // recording keeps is what a load accepts.
        rig.app.SaveFile(base.c_str());
        testing::internal::CaptureStderr();
        rig.app.LoadFile((base + ".txt").c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        kept.clear();
        for (const Stroke& s : rig.app.m_recorded)
            kept.push_back(s.size());
        EXPECT_EQ(kept, c.kept) << c.name << ": the saved recording loads whole";
    }
}

TEST_F(RecordedFile, LoadReportsOnStandardErrorAndSaveKeepsStrokesOnFailure)
{
    apptest::Rig rig;
    rig.app.m_recorded = {Stroke(4, apptest::at(1, 2))};
    rig.app.m_recorded_samples = 4;
    testing::internal::CaptureStderr();
    // A save into a folder that does not exist fails with "cannot save" on standard error and
    // leaves the recording as it was.
    rig.app.SaveFile((dir + "/missing-folder/strokes").c_str());
    const std::string saveError = testing::internal::GetCapturedStderr();
    EXPECT_NE(saveError.find("cannot save"), std::string::npos);
    EXPECT_EQ(rig.app.m_recorded.size(), 1u);

    testing::internal::CaptureStderr();
    // A load that cannot open its file ends with no strokes and a sample total of 0.
    rig.app.LoadFile((dir + "/none").c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
    EXPECT_TRUE(rig.app.m_recorded.empty());
    EXPECT_EQ(rig.app.m_recorded_samples, 0);

    // A folder of the name opens for reading, yet it is no empty file.
    ASSERT_EQ(mkdir((dir + "/shelf.txt").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    // shelf has no file of its own, so shelf.txt is tried and, being a folder, is refused under
    // that name. box exists as a folder and box.txt does not, so the report names box itself.
    rig.app.LoadFile((dir + "/shelf").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot open \"" + dir + "/shelf.txt\": it is a folder, not a file\n");
    EXPECT_TRUE(rig.app.m_recorded.empty());
    // A folder chosen, with no file of its name and ".txt": the folder is named.
    ASSERT_EQ(mkdir((dir + "/box").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    rig.app.LoadFile((dir + "/box").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open \"" + dir + "/box\": it is a folder, not a file\n");
    // A read the system refuses (memory not mapped at the start) is no
    // empty file.
    testing::internal::CaptureStderr();
    rig.app.LoadFile("/proc/self/mem");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "read error on (-1,-1): cannot read \"/proc/self/mem\": Input/output error\n");
}

TEST_F(RecordedFile, SaveNamesTheFileWrittenByItsFullPath)
{
    // Through ".." and a symbolic link: the link stays, the file it leads
    // to is written and named.
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real/strokes.txt", (dir + "/link.txt").c_str()), 0);
    apptest::Rig rig;
    rig.app.m_recorded = {Stroke(4, apptest::at(1, 2)), Stroke(5, apptest::at(3, 4))};
    capturedOutput out(capturedOutput::standardOutput), err(capturedOutput::standardError);
    // The save writes through the link to real/strokes.txt and reports that resolved path, with
    // the .. gone; the link itself is left a link.
    rig.app.SaveFile((dir + "/sub/../link").c_str());
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(out.text(), "Saved 2 recorded strokes to " + dir + "/real/strokes.txt\n");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Two strokes were saved, so the header's count reads 0x00000002.
    EXPECT_EQ(readAll(dir + "/real/strokes.txt").substr(0, 23), "0x00000005 t 0x00000002");
}

TEST_F(RecordedFile, FailedSaveLeavesTheOldFileAndNoTemporaries)
{
    const std::string path = dir + "/keep.txt";
    writeAll(path, "old contents\n");
    chmod(path.c_str(), 0640);
    std::string error;
    // A save over an existing file keeps its mode 0640 and replaces its text.
    ASSERT_TRUE(saveRecorded(path, {Stroke(4, apptest::at(1, 2))}, error)) << error;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
    EXPECT_EQ(readAll(path).substr(0, 10), "0x00000005");

    // A file size limit makes the writes fail part-way, as a full disk would.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // With files capped at 200 bytes the 9-sample file cannot be written whole: the header, tool
    // line and count alone take 140 bytes, and each sample line adds dozens more.
    small.rlim_cur = 200;
    // SIGXFSZ is ignored, so a write past the cap returns an error instead of ending the process.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved9 = saveRecorded(path, {Stroke(9, apptest::at(1, 2))}, error);
    // The limit and the handler are restored before any check, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved9);
    EXPECT_NE(error.find("cannot save"), std::string::npos);
    // The file still holds the first save: there is no sample count of 9, and the header is
    // unchanged.
    EXPECT_EQ(readAll(path).find("0x00000009"), std::string::npos);
    EXPECT_EQ(readAll(path).substr(0, 10), "0x00000005");
    // ls counts one entry in the folder, keep.txt, so the failed save left nothing else beside it.
    EXPECT_EQ(std::system(("test $(ls '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}


// ---------------------------------------------------------------- "Load" off the frame loop

// A file within every limit of a load (4 strokes of 65,536 samples, 134,000
// pixels of path) whose numbers are written with leading zeros to the
// 255 characters of the longest field: 743 MB.
void writePaddedFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A 1 MiB buffer for the roughly 743 MB written, to keep the number of writes down.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    // Header: version 5, kind 't', 4 strokes.
    std::fprintf(f, "%#010x t %#010x\n", 5u, 4u);
    for (int s = 0; s < 4; ++s) {
        std::fputs(kTool, f);
        std::fprintf(f, "%#010x\n", 65536u);
        // Each field is padded with leading zeros to 255 characters. Time rises 0.01 a sample, x
        // alternates between 0.1 and 0.1005, and y is 0.2 + 0.1 × stroke. Each stroke's path is
        // 65,535 steps of 0.0005 × 1024 = 0.512 pixels, about 33,554 pixels, and four such strokes
        // make about 134,216.
        for (int i = 0; i < 65536; ++i)
            std::fprintf(f,
                         "f f f f f f f f %#0255x %0255.6f %0255.6f %0255.6f %0255d %0255.6f %0255.6f %0255.6f "
                         "%0255.6f %0255d t f %#0255x\n",
                         0x20202020u, 0.01 * i, 0.1 + 0.0005 * (i % 2), 0.2 + 0.1 * s, 0, 0.5, 0.0, 0.0, 0.0, 0,
                         0x78u);
        std::fputs("\n", f);
    }
    // fclose flushes the buffer, so its success means the whole file reached the disk.
    ASSERT_EQ(std::fclose(f), 0);
}

TEST_F(RecordedFile, LoadReadsOffTheFrameLoop)
{
    // What the user does while the file is read, and what the writer of a
    // FIFO then writes (nothing when null).
    enum During { Nothing, Draw, DrawAndPlay, RecordingOff, SecondLoad };
    // kDrawn stands in a case's expected counts for the sample count of the stroke drawn during
    // the load, which is known only once it has been drawn.
    constexpr std::size_t kDrawn = 0;  // in `strokes`: the stroke drawn meanwhile
    const std::string valid = fileText({strokeText({{0.1f, 0.1f}, {0.2f, 0.1f}, {0.3f, 0.1f}}),
                                        strokeText({{0.5f, 0.5f}, {0.5f, 0.6f}})});
    const std::string wrongVersion = "0x00000004 t 0x00000001\n";
    // The count line of a further stroke, after the two strokes the header counts.
    const std::string trailing = valid + "0x00000005\n";
    const struct {
        const char* name;
        bool padded;  // the file at the limits, else a FIFO
        During during;
        const char* written;
        std::vector<std::size_t> strokes;  // loaded or kept, in samples
        const char* error;                 // a part of standard error, or empty for none
        bool keepOpen = false;             // the writer keeps the FIFO open until the load has ended
    } cases[] = {
        {"a FIFO written to later", false, Nothing, valid.c_str(), {3, 2}, ""},
        {"a stroke recorded meanwhile is replaced", false, Draw, valid.c_str(), {3, 2}, ""},
        {"playback meanwhile ends with the load", false, DrawAndPlay, valid.c_str(), {3, 2}, ""},
        {"a failed load keeps the strokes recorded", false, Draw, wrongVersion.c_str(), {kDrawn},
         "read error on (-1,-1): "},
        {"\"Recording\" off drops a FIFO nobody writes to", false, RecordingOff, nullptr, {}, ""},
        {"a second \"Load\" replaces the first", false, SecondLoad, nullptr, {1}, ""},
        {"numbers padded to 255 characters", true, Nothing, nullptr, {65536, 65536, 65536, 65536}, ""},
        {"a FIFO whose writer stays open loads once its counted strokes have come", false, Nothing,
         valid.c_str(), {3, 2}, "", true},
        {"what has come after the counted strokes is noted, the writer still open", false, Nothing,
         trailing.c_str(), {3, 2}, "the file goes on after its last stroke", true},
    };
    writeAll(dir + "/second.txt", fileText({strokeText({{0.25f, 0.5f}})}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the padded file 600 seconds; alarm(0) after the checks cancels it.
        alarm(600);  // a load that never ends fails the test; the padded file takes seconds
        const std::string path = dir + (c.padded ? "/padded.txt" : "/fifo");
        // Removed first because mkfifo fails on a path that exists.
        std::remove(path.c_str());
        if (c.padded)
            writePaddedFile(path);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        apptest::Rig rig;
        rig.app.m_frame_budget = 0.01;
        rig.app.m_ui_recording = true;
        capturedOutput captured(capturedOutput::standardError);
        rig.app.LoadFile(path.c_str(), true);
        // The padded file may already have been read by now, so only the FIFO cases must still be
        // pending.
        EXPECT_TRUE(rig.app.loadPending() || c.padded);
        // Three frames pass with no writer yet and the load stays pending: frames do not wait for
        // it.
        for (int frame = 0; frame < 3 && !c.padded; ++frame) {
            rig.app.frameStep();
            EXPECT_TRUE(rig.app.loadPending());
        }
        std::size_t drawn = 0;
        if (c.during == Draw || c.during == DrawAndPlay) {
            // Six positions record a stroke while the load is pending; a successful load replaces
            // it, and a failed one keeps it.
            rig.drag({200, 220, 240, 260, 280, 300}, 500);
            ASSERT_EQ(rig.app.m_recorded.size(), 1u);
            drawn = rig.app.m_recorded[0].size();
        }
        // Playback starts on the drawn stroke and is still running two frames later; the checks
        // after the load find it stopped.
        if (c.during == DrawAndPlay) {
            rig.app.m_ui_animate = true;
            rig.app.m_ui_velocity = 5;
            rig.app.m_ui_playback = true;
            rig.app.m_playback_index = 0;
            rig.app.frameStep();
            rig.app.waitForJob();
            rig.app.frameStep();
            EXPECT_TRUE(rig.app.m_ui_playback);
        }
        if (c.during == RecordingOff)
            rig.app.forgetRecorded();
        if (c.during == SecondLoad)
            rig.app.LoadFile((dir + "/second").c_str(), true);
        // Either way the first load's thread must let go of the FIFO. After a second Load a load
        // is still pending; after forgetRecorded none is.
        if (c.during == RecordingOff || c.during == SecondLoad) {
            EXPECT_EQ(rig.app.loadPending(), c.during == SecondLoad);
            waitUntilClosed(path);  // the thread waiting on the FIFO has ended
        }
        int writer = -1;
        if (c.written) {
            const int fd = openWriter(path);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            const std::string text = c.written;
            // Only half the text is written before a frame, and the load must still be pending:
            // part of a file is not taken in.
            EXPECT_TRUE(writeText(fd, text.substr(0, text.size() / 2)));
            rig.app.frameStep();
            EXPECT_TRUE(rig.app.loadPending()) << "taken in before the writer was done";
            EXPECT_TRUE(writeText(fd, text.substr(text.size() / 2)));
            // With keepOpen the writer stays open until the load has finished, so the load ends on
            // its counted strokes rather than on end of file.
            if (c.keepOpen)
                writer = fd;
            else
                close(fd);
        }
        // waitForLoad blocks until the reading ends, and the next frame takes in its result.
        rig.app.waitForLoad();
        if (writer >= 0)
            close(writer);
        rig.app.frameStep();
        const std::string err = captured.text();
        alarm(0);
        EXPECT_FALSE(rig.app.loadPending());
        EXPECT_FALSE(rig.app.m_ui_playback);
        std::vector<std::size_t> expected = c.strokes, got;
        std::size_t samples = 0;
        // Replaces kDrawn with the drawn stroke's sample count.
        for (std::size_t& n : expected)
            n = n == kDrawn ? drawn : n;
        for (const Stroke& s : rig.app.m_recorded) {
            got.push_back(s.size());
            samples += s.size();
        }
        EXPECT_EQ(got, expected);
        // The sample total matches the strokes held, whatever the outcome.
        EXPECT_EQ(rig.app.m_recorded_samples, int(samples));
        if (*c.error)
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        if (c.padded && got.size() == 4) {
            // The last sample of stroke 3: time 0.01 × 65,535 = 655.35, x 0.1005 (odd index) and y
            // 0.2 + 0.3 = 0.5, each of 1024.
            const sample_t& last = rig.app.m_recorded[3][65535];
            EXPECT_FLOAT_EQ(last.t, 655.35f);
            EXPECT_NEAR(last.x, 1024 * 0.1005f, 1e-3);
            EXPECT_NEAR(last.y, 1024 * 0.5f, 1e-3);
            EXPECT_TRUE(last.hasPose);
        }
        // Removed so the next case can make its FIFO or file at the same path.
        std::remove(path.c_str());
    }
}

}  // namespace
