#include "RecordedFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/replacefile.h"
#include "strokeList.h"

namespace {

const char kToolLine[] =
    "0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000011 15CWandscriberObj 0x00000006 <NULL>\n";

// What a sample in the file may hold: positions (fractions of the canvas)
// up to one canvas beyond each edge, the pen's own ranges for its pose.
constexpr float kMinPosition = -1.0f, kMaxPosition = 2.0f;
constexpr float kMaxRotation = 360.0f;

// v in [lo, hi]; false for NaN.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// v clamped to [lo, hi]; NaN gives hi.
float clampTo(float v, float lo, float hi) { return std::fmax(lo, std::fmin(v, hi)); }

std::string readError(int stroke, int sample, const char* condition)
{
    char head[64];
    std::snprintf(head, sizeof head, "read error on (%d,%d): ", stroke, sample);
    return head + std::string(condition);
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
}

// A position along a side `size` pixels long as the file writes it (a
// fraction of the side, "%f" as in serializeRecorded) and a load reads it
// back.
float asSaved(float v, float size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v / size);
    return size * std::strtof(text, nullptr);
}

}  // namespace

double pathLength(const Stroke& stroke)
{
    double length = 0;
    for (std::size_t i = 1; i < stroke.size(); ++i)
        length += std::hypot(double(stroke[i].x) - stroke[i - 1].x, double(stroke[i].y) - stroke[i - 1].y);
    return length;
}

double savedPathLength(const Stroke& stroke)
{
    const float W = float(kCanvasSize), H = float(kCanvasSize);
    Stroke saved = stroke;
    for (sample_t& s : saved) {
        s.x = asSaved(s.x, W);
        s.y = asSaved(s.y, H);
    }
    return pathLength(saved);
}

Room recordedRoom(const RecordedCost& kept, std::size_t samples, double path)
{
    if (samples > kMaxLoadedStrokeSamples)
        return Room::TooManySamples;
    if (path > kMaxLoadedStrokePath)
        return Room::TooLong;
    if (kept.strokes >= kMaxLoadedStrokes)
        return Room::StrokesFull;
    if (kept.samples + samples > kMaxLoadedFileSamples)
        return Room::SamplesFull;
    if (kept.path + path > kMaxLoadedFilePath)
        return Room::PathFull;
    return Room::Fits;
}

std::string notRecordedText(Room room, std::size_t samples, double path)
{
    char text[256] = "";
    switch (room) {
    case Room::Fits:
        break;
    case Room::TooManySamples:
        std::snprintf(text, sizeof text,
                      "stroke not recorded: it has %zu samples, more than the %zu a recorded stroke may have",
                      samples, kMaxLoadedStrokeSamples);
        break;
    case Room::TooLong:
        std::snprintf(text, sizeof text,
                      "stroke not recorded: its path is %.0f pixels long, more than the %.0f a recorded stroke "
                      "may have",
                      path, kMaxLoadedStrokePath);
        break;
    case Room::StrokesFull:
        std::snprintf(text, sizeof text,
                      "the recording is full: this stroke was not recorded, as the recording holds the %zu "
                      "strokes a file may hold",
                      kMaxLoadedStrokes);
        break;
    case Room::SamplesFull:
        std::snprintf(text, sizeof text,
                      "the recording is full: this stroke was not recorded, as with it the recorded strokes "
                      "would pass the %zu samples a file may hold",
                      kMaxLoadedFileSamples);
        break;
    case Room::PathFull:
        std::snprintf(text, sizeof text,
                      "the recording is full: this stroke was not recorded, as with it the recorded strokes' "
                      "paths would pass the %.0f pixels a file may hold",
                      kMaxLoadedFilePath);
        break;
    }
    return text;
}

std::string recordedFileToLoad(const std::string& name)
{
    struct stat st;
    const bool exists = stat(name.c_str(), &st) == 0;
    if (exists && !S_ISDIR(st.st_mode))
        return name;
    const std::string withExtension = recordedFileName(name);
    if (exists && stat(withExtension.c_str(), &st) != 0)
        return name;  // a folder, and nothing else to read
    return withExtension;
}

std::string recordedFileName(const std::string& name)
{
    const std::string ext = kRecordedFileExtension;
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return name;
    return name + ext;
}

Stroke withinFileLimits(Stroke stroke)
{
    const float W = float(kCanvasSize), H = float(kCanvasSize);
    for (sample_t& s : stroke) {
        s.x = clampTo(s.x, kMinPosition * W, kMaxPosition * W);
        s.y = clampTo(s.y, kMinPosition * H, kMaxPosition * H);
        s.pressure = clampTo(s.pressure, 0.0f, 1.0f);
        s.tiltX = clampTo(s.tiltX, -1.0f, 1.0f);
        s.tiltY = clampTo(s.tiltY, -1.0f, 1.0f);
        s.rotation = clampTo(s.rotation, 0.0f, kMaxRotation);
    }
    return stroke;
}

std::string serializeRecorded(const std::vector<Stroke>& strokes)
{
    const float W = float(kCanvasSize), H = float(kCanvasSize);
    std::string out;
    appendf(out, "%#010x t %#010x\n", 5u, unsigned(strokes.size()));
    for (const Stroke& stroke : strokes) {
        out += kToolLine;
        appendf(out, "%#010x\n", unsigned(stroke.size()));
        for (const sample_t& s : stroke)
            appendf(out, "f f f f f f f f 0x20202020 %f %f %f 0 %f %f %f %f 0 t f %s\n", s.t, s.x / W, s.y / H,
                    s.pressure, s.rotation, s.tiltX, s.tiltY, s.hasPose ? "0x78" : "0x00");
        out += "\n";
    }
    return out;
}

bool saveRecorded(const std::string& path, const std::vector<Stroke>& strokes, std::string& error)
{
    ReplaceFailure failure;
    if (replaceFileWith(path, serializeRecorded(strokes), failure))
        return true;
    if (failure.step == ReplaceFailure::SyncFolder)
        error = "saved \"" + path + "\", but its folder could not be flushed to the disk (" + failure.reason +
                "): a crash now could undo the save";
    else
        error = "cannot save \"" + path + "\": " + failure.reason;
    return false;
}

std::string savedNote(const std::string& path, std::size_t strokes)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::canonical(path, error);
    if (error)
        full = std::filesystem::absolute(path, error).lexically_normal();
    return "Saved " + std::to_string(strokes) + (strokes == 1 ? " recorded stroke to " : " recorded strokes to ") +
           full.string();
}

namespace {

// The fields of a sample line, in order.
const char* const kSampleFields[21] = {
    "mouseIsUp", "isCurrent", "shiftKey", "optionKey", "commandKey", "controlKey", "capsLockKey",
    "spaceKey", "toolSelector", "when", "whereX", "whereY", "z", "pressure", "rotation", "xtilt",
    "ytilt", "thumbWheel", "actualSample", "applicationTime", "capabilities"};
enum SampleField { ToolSelector = 8, When = 9, Capabilities = 20, ActualSample = 18 };

// The longest field the reader takes (the tool names are 15 characters).
constexpr std::size_t kMaxFieldLength = 255;
// The most blanks and line ends a file may hold in all: a file at every
// limit, as written, holds about 5.5 MB of them. Fields are bounded in
// number and length by the limits; this bounds the rest, so that a stream
// of line ends without end is refused instead of read for ever.
constexpr std::size_t kMaxBlankBytes = std::size_t(64) << 20;

// A field as a message may quote it: at most 24 bytes, anything but
// printable ASCII shown as '?'.
std::string quoted(const std::string& field)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < field.size() && i < 24; ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        out += c >= 32 && c < 127 ? char(c) : '?';
    }
    return out + (field.size() > 24 ? "...\"" : "\"");
}

// A blank or line end as std::isspace has it in the "C" locale the program
// keeps, without a call per byte (a file at its limits has 28 million).
bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

using readoffloop::reasonFor;

// The file's fields, separated by blanks and line ends, taken from the
// source a run of bytes at a time (a file at its limits has 743 MB).
class FieldReader {
public:
    explicit FieldReader(PolledSource& in) : m_in(in) {}

    enum Got { Field, End, TooLong, TooManyBlanks };
    // The next field into `field`; End at the end of the file, TooLong when
    // it is longer than kMaxFieldLength, TooManyBlanks once the blanks
    // passed are more than kMaxBlankBytes.
    Got next(std::string& field)
    {
        field.clear();
        if (atEnd())
            return tooManyBlanks() ? TooManyBlanks : End;
        for (;;) {
            std::size_t n = 0;
            const char* run = m_in.peek(n);
            std::size_t k = 0;
            while (k < n && !isBlank(static_cast<unsigned char>(run[k])))
                ++k;
            if (field.size() + k > kMaxFieldLength)
                return TooLong;
            field.append(run, k);
            m_in.take(k);
            // A field that a failed read cut short is no field: what comes
            // after it is the error.
            if (n == 0 && m_in.error() != 0)
                return End;
            if (k < n || n == 0)
                return Field;
        }
    }
    // Whether only blanks and line ends are left; skips them. Without
    // `wait`, as far as the file holds them already: true also when
    // nothing more has come yet. True too once the blanks passed are more
    // than kMaxBlankBytes (tooManyBlanks), with the rest not read.
    bool atEnd(bool wait = true)
    {
        for (;;) {
            std::size_t n = 0;
            const char* run = m_in.peek(n, wait);
            if (n == 0)
                return true;
            std::size_t k = 0;
            while (k < n && isBlank(static_cast<unsigned char>(run[k])))
                ++k;
            m_in.take(k);
            m_blanks += k;
            if (tooManyBlanks())
                return true;
            if (k < n)
                return false;
        }
    }
    bool tooManyBlanks() const { return m_blanks > kMaxBlankBytes; }

private:
    PolledSource& m_in;
    std::size_t m_blanks = 0;
};

// What the reader says of a file past kMaxBlankBytes.
std::string tooManyBlanksNote()
{
    return "the blanks and line ends up to here are more than the " + std::to_string(kMaxBlankBytes) +
           " bytes a recorded file may hold";
}

// A hexadecimal number of 32 bits, with or without "0x" in front: the empty
// string on success, else what is wrong with it.
std::string parseHex(const std::string& field, unsigned& value)
{
    std::size_t i = field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X') ? 2 : 0;
    if (i == field.size())
        return quoted(field) + " has no digit";
    unsigned long long v = 0;
    bool tooBig = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return quoted(field) + " is not a hexadecimal number";
        v = v * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (v > 0xffffffffull) {
            tooBig = true;
            v = 0xffffffffull;
        }
    }
    if (tooBig)
        return quoted(field) + " does not fit in 32 bits";
    value = unsigned(v);
    return {};
}

std::string parseReal(const std::string& field, float& value)
{
    char* end = nullptr;
    value = std::strtof(field.c_str(), &end);
    if (field.empty() || end != field.c_str() + field.size())
        return quoted(field) + " is not a number";
    return {};
}

std::string parseChar(const std::string& field, char& value)
{
    if (field.size() != 1)
        return quoted(field) + " is not one character";
    value = field[0];
    return {};
}

// What is wrong with a real sample's numbers, or the empty string.
std::string outOfRange(float when, float whereX, float whereY, float pressure, float rotation, float xtilt,
                       float ytilt)
{
    char text[160];
    auto say = [&](const char* name, float v, const char* range) {
        std::snprintf(text, sizeof text, "its %s, %g, %s", name, double(v), range);
        return std::string(text);
    };
    // Far-off positions would make the resampling and synthesis of playback
    // crawl; an out-of-range pose would paint nonsense.
    if (!std::isfinite(when))
        return say("time", when, "is not a finite number");
    if (!within(whereX, kMinPosition, kMaxPosition))
        return say("whereX", whereX, "lies outside -1 to 2 (more than a canvas beyond an edge)");
    if (!within(whereY, kMinPosition, kMaxPosition))
        return say("whereY", whereY, "lies outside -1 to 2 (more than a canvas beyond an edge)");
    if (!within(pressure, 0.0f, 1.0f))
        return say("pressure", pressure, "lies outside 0 to 1");
    if (!within(rotation, 0.0f, kMaxRotation))
        return say("rotation", rotation, "lies outside 0 to 360");
    if (!within(xtilt, -1.0f, 1.0f))
        return say("xtilt", xtilt, "lies outside -1 to 1");
    if (!within(ytilt, -1.0f, 1.0f))
        return say("ytilt", ytilt, "lies outside -1 to 1");
    return {};
}

// The line of `leftOut` for strokes from `stroke` on that a load leaves out
// for `room` (not Fits); `samples` and `path` are the stroke's.
std::string leftOutNote(Room room, int stroke, std::size_t samples, double path)
{
    char note[256] = "";
    switch (room) {
    case Room::Fits:
        break;
    case Room::TooManySamples:
        std::snprintf(note, sizeof note,
                      "stroke %d is left out: it has %zu samples, more than the %zu a loaded stroke may have", stroke,
                      samples, kMaxLoadedStrokeSamples);
        break;
    case Room::TooLong:
        std::snprintf(note, sizeof note,
                      "stroke %d is left out: its path is %.0f pixels long, more than the %.0f a loaded "
                      "stroke may have",
                      stroke, path, kMaxLoadedStrokePath);
        break;
    case Room::StrokesFull:
        std::snprintf(note, sizeof note, "strokes %d and on are left out: a loaded file may have %zu strokes",
                      stroke, kMaxLoadedStrokes);
        break;
    case Room::SamplesFull:
        std::snprintf(note, sizeof note,
                      "strokes %d and on are left out: with them the file would pass the %zu samples a "
                      "loaded file may have",
                      stroke, kMaxLoadedFileSamples);
        break;
    case Room::PathFull:
        std::snprintf(note, sizeof note,
                      "strokes %d and on are left out: with them the strokes' paths would pass the %.0f "
                      "pixels a loaded file may have",
                      stroke, kMaxLoadedFilePath);
        break;
    }
    return note;
}

// The line of `leftOut` for the strokes a load leaves out as too large on
// their own for `room` (TooManySamples or TooLong); `samples` and `path`
// are the first one's.
std::string tooLargeNote(Room room, const std::vector<int>& strokes, std::size_t samples, double path)
{
    if (strokes.size() == 1)
        return leftOutNote(room, strokes[0], samples, path);
    std::string note = strokeList(strokes) + " (" + std::to_string(strokes.size()) + ") are left out: ";
    if (room == Room::TooManySamples)
        appendf(note, "each has more samples than the %zu a loaded stroke may have (stroke %d: %zu)",
                kMaxLoadedStrokeSamples, strokes[0], samples);
    else
        appendf(note, "each path is longer than the %.0f pixels a loaded stroke may have (stroke %d: %.0f pixels)",
                kMaxLoadedStrokePath, strokes[0], path);
    return note;
}

}  // namespace

ssize_t (*gRecordedFileRead)(int fd, void* buffer, std::size_t count) = read;

namespace {

// loadRecorded, which stops reading, with `cancelled` set, once `cancelFd`
// (when given) becomes readable.
bool readRecorded(const std::string& path, int cancelFd, std::vector<Stroke>& strokes, std::string& error,
                  std::vector<std::string>& leftOut, bool& cancelled)
{
    strokes.clear();
    leftOut.clear();
    cancelled = false;
    const FileToRead file(path);
    if (file.error != 0) {
        error = "cannot open \"" + path + "\": " + reasonFor(file.error);
        return false;
    }
    if (file.folder) {
        error = "cannot open \"" + path + "\": it is a folder, not a file";
        return false;
    }
    PolledSource source(file.fd, cancelFd, gRecordedFileRead);
    FieldReader in(source);
    // The strokes left out as too large on their own, one line for each
    // reason: their numbers, and the samples and path of the first.
    struct TooLarge {
        std::vector<int> strokes;
        std::size_t samples = 0;
        double path = 0;
    } tooManySamples, tooLong;
    // Every read error: "read error on (s,i): " and the file with what is
    // wrong, in words; a read the system refused says so instead of
    // taking it for the file's end.
    auto fail = [&](int stroke, int sample, const std::string& what) {
        strokes.clear();
        cancelled = source.cancelled();
        if (source.error() != 0)
            error = readError(stroke, sample,
                              ("cannot read \"" + path + "\": " + reasonFor(source.error())).c_str());
        else
            error = readError(stroke, sample, (path + ": " + what).c_str());
        return false;
    };
    std::string field;
    // Reads the next field; on failure `problem` says what is wrong with
    // `name`, the field of `part`.
    auto read = [&](const std::string& part, const std::string& name, std::string& problem) {
        switch (in.next(field)) {
        case FieldReader::Field:
            return true;
        case FieldReader::End:
            problem = part + " is cut short: it ends before " + name;
            return false;
        case FieldReader::TooLong:
            problem = part + ": " + name + " is longer than " + std::to_string(kMaxFieldLength) + " characters";
            return false;
        case FieldReader::TooManyBlanks:
            problem = part + ": before " + name + ", " + tooManyBlanksNote();
            return false;
        }
        return false;
    };
    auto readHex = [&](const std::string& part, const std::string& name, unsigned& value, std::string& problem) {
        if (!read(part, name, problem))
            return false;
        const std::string wrong = parseHex(field, value);
        if (!wrong.empty())
            problem = part + ": " + name + " " + wrong;
        return wrong.empty();
    };

    std::string problem;
    unsigned fileVersion = 0, numStrokes = 0;
    char imageCoordinates = 0;
    if (in.atEnd())
        return fail(-1, -1, in.tooManyBlanks() ? tooManyBlanksNote() : "the file is empty");
    if (!readHex("the header", "the version", fileVersion, problem))
        return fail(-1, -1, problem);
    if (!read("the header", "the coordinate kind", problem))
        return fail(-1, -1, problem);
    problem = parseChar(field, imageCoordinates);
    if (!problem.empty())
        return fail(-1, -1, "the header: the coordinate kind " + problem);
    if (!readHex("the header", "the stroke count", numStrokes, problem))
        return fail(-1, -1, problem);
    if (!(fileVersion == 5 && imageCoordinates == 't')) {
        char what[160];
        std::snprintf(what, sizeof what,
                      "the header gives version %u with coordinate kind %s: only version 5 with kind 't' is read",
                      fileVersion, quoted(std::string(1, imageCoordinates)).c_str());
        return fail(-1, -1, what);
    }

    const float W = float(kCanvasSize), H = float(kCanvasSize);
    RecordedCost kept;  // of the strokes kept
    bool readToTheEnd = true;
    std::size_t linesRead = 0;  // sample lines, of every stroke
    for (unsigned s = 0; s < numStrokes && readToTheEnd; ++s) {
        const int si = int(s);
        if (s == kMaxLoadedStrokes) {
            leftOut.push_back(leftOutNote(Room::StrokesFull, si, 0, 0));
            readToTheEnd = false;
            break;
        }
        const std::string strokeName = "stroke " + std::to_string(s);
        for (int k = 0; k < 4; ++k) {
            unsigned toolId = 0;
            const std::string pair = " " + std::to_string(k + 1) + " of 4";
            if (!readHex(strokeName + ": the tool line", "id" + pair, toolId, problem) ||
                !read(strokeName + ": the tool line", "name" + pair, problem))
                return fail(si, -1, problem);
        }
        unsigned numSamples = 0;
        if (!readHex(strokeName, "the sample count", numSamples, problem))
            return fail(si, -1, problem);
        Stroke stroke;
        std::size_t samples = 0;  // real samples
        for (unsigned i = 0; i < numSamples; ++i) {
            // Every sample line read counts, kept or not: this bounds the
            // reading too.
            if (linesRead == kMaxLoadedFileSamples) {
                leftOut.push_back(leftOutNote(Room::SamplesFull, si, 0, 0));
                readToTheEnd = false;
                break;
            }
            ++linesRead;
            char chars[21] = {};
            unsigned hex[21] = {};
            float real[21] = {};
            for (int f = 0; f < 21; ++f) {
                const FieldReader::Got got = in.next(field);
                std::string wrong;
                if (got == FieldReader::Field)
                    wrong = f < ToolSelector || f == ActualSample || f == ActualSample + 1 ? parseChar(field, chars[f])
                            : f == ToolSelector || f == Capabilities                       ? parseHex(field, hex[f])
                                                                                           : parseReal(field, real[f]);
                if (got == FieldReader::Field && wrong.empty())
                    continue;
                const std::string part = strokeName + ", sample " + std::to_string(i) + ": the sample line";
                const std::string name = "field " + std::to_string(f + 1) + " (" + kSampleFields[f] + ")";
                if (got == FieldReader::End)
                    return fail(si, int(i), part + " is cut short: it ends before " + name);
                if (got == FieldReader::TooLong)
                    return fail(si, int(i),
                                part + ": " + name + " is longer than " + std::to_string(kMaxFieldLength) +
                                    " characters");
                if (got == FieldReader::TooManyBlanks)
                    return fail(si, int(i), part + ": before " + name + ", " + tooManyBlanksNote());
                return fail(si, int(i), part + ": " + name + " " + wrong);
            }
            if (chars[ActualSample] != 't')
                continue;
            const float when = real[When], whereX = real[10], whereY = real[11], pressure = real[13],
                        rotation = real[14], xtilt = real[15], ytilt = real[16];
            const std::string wrong = outOfRange(when, whereX, whereY, pressure, rotation, xtilt, ytilt);
            if (!wrong.empty())
                return fail(si, int(i), strokeName + ", sample " + std::to_string(i) + ": " + wrong);
            // A stroke past its limit of samples is left out: its samples are
            // read, not kept.
            if (++samples <= kMaxLoadedStrokeSamples)
                stroke.push_back(
                    {W * whereX, H * whereY, pressure, xtilt, ytilt, rotation, when, hex[Capabilities] != 0});
        }
        if (!readToTheEnd)
            break;
        if (samples == 0)
            continue;
        const double path = samples > kMaxLoadedStrokeSamples ? 0 : pathLength(stroke);
        const Room room = recordedRoom(kept, samples, path);
        if (room != Room::Fits) {
            // A stroke too large on its own is skipped; a full file ends
            // the load.
            if (room == Room::TooManySamples || room == Room::TooLong) {
                TooLarge& kind = room == Room::TooManySamples ? tooManySamples : tooLong;
                if (kind.strokes.empty()) {
                    kind.samples = samples;
                    kind.path = path;
                }
                kind.strokes.push_back(si);
                continue;
            }
            leftOut.push_back(leftOutNote(room, si, samples, path));
            readToTheEnd = false;
            break;
        }
        kept.strokes += 1;
        kept.samples += samples;
        kept.path += path;
        strokes.push_back(std::move(stroke));
    }
    // What follows the counted strokes is looked at only as far as it has
    // come: a FIFO's writer may keep it open without writing more.
    if (readToTheEnd && (!in.atEnd(false) || in.tooManyBlanks())) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "the file goes on after its last stroke (the header gives %u): the rest of the file was "
                      "not read",
                      numStrokes);
        leftOut.push_back(note);
    }
    if (readToTheEnd && source.error() != 0)
        leftOut.push_back("the file cannot be read after its last stroke (" + reasonFor(source.error()) +
                          "): the rest of the file was not read");
    // Before the notes of a full file, which come after these strokes.
    if (!tooLong.strokes.empty())
        leftOut.insert(leftOut.begin(),
                       tooLargeNote(Room::TooLong, tooLong.strokes, tooLong.samples, tooLong.path));
    if (!tooManySamples.strokes.empty())
        leftOut.insert(leftOut.begin(), tooLargeNote(Room::TooManySamples, tooManySamples.strokes,
                                                     tooManySamples.samples, tooManySamples.path));
    cancelled = source.cancelled();
    return !cancelled;
}

}  // namespace

bool loadRecorded(const std::string& path, std::vector<Stroke>& strokes, std::string& error,
                  std::vector<std::string>& leftOut)
{
    bool cancelled = false;
    return readRecorded(path, -1, strokes, error, leftOut, cancelled);
}

// ---------------------------------------------------------------- loads off the frame loop

bool RecordedLoad::start(const std::string& path, std::string& error)
{
    const auto read = [](const std::string& file, int cancelFd) {
        Result result;
        try {
            bool cancelled = false;
            result.ok = readRecorded(file, cancelFd, result.strokes, result.error, result.leftOut, cancelled);
        } catch (const std::exception& e) {
            result = Result();
            result.error = "cannot load \"" + file + "\": " + e.what();
        }
        return result;
    };
    std::string why;
    if (ReadOffLoop<Result>::start(path, read, why))
        return true;
    error = "cannot load \"" + path + "\": " + why;
    return false;
}
