#include "RecordedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

PathRoom pathRoom(double keptPath, double strokePath)
{
    if (strokePath > kMaxLoadedStrokePath)
        return PathRoom::StrokeTooLong;
    if (keptPath + strokePath > kMaxLoadedFilePath)
        return PathRoom::FileFull;
    return PathRoom::Fits;
}

std::string recordedFileName(const std::string& name)
{
    const std::string ext = ".txt";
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
    const std::string text = serializeRecorded(strokes);
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot save \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the mode a new file would get,
    // or the mode of the file it replaces.
    struct stat old;
    mode_t mode;
    if (stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ok = false;
    } else {
        ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
        ok = (std::fclose(f) == 0) && ok;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        error = "cannot save \"" + path + "\": " + std::strerror(errno);
        std::remove(temp.c_str());
    }
    return ok;
}

bool loadRecorded(const std::string& path, std::vector<Stroke>& strokes, std::string& error,
                  std::vector<std::string>& leftOut)
{
    strokes.clear();
    leftOut.clear();
    File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::FILE* fp = file.get();
    auto fail = [&](int stroke, int sample, const char* condition) {
        strokes.clear();
        error = readError(stroke, sample, condition);
        return false;
    };

    unsigned fileVersion = 0, numStrokes = 0;
    char imageCoordinates = 0;
    if (std::fscanf(fp, "%x %c %x", &fileVersion, &imageCoordinates, &numStrokes) != 3)
        return fail(-1, -1, "fscanf( fp, \"%x %c %x\", &fileVersion, &imageCoordinates, &numStrokes ) == 3");
    if (!(fileVersion == 5 && imageCoordinates == 't'))
        return fail(-1, -1, "fileVersion == 5 && imageCoordinates == 't'");

    const float W = float(kCanvasSize), H = float(kCanvasSize);
    double filePath = 0;  // of the strokes kept
    for (unsigned s = 0; s < numStrokes; ++s) {
        const int si = int(s);
        for (int k = 0; k < 4; ++k) {
            unsigned toolId = 0;
            char toolStr[256];
            if (std::fscanf(fp, "%x %255s", &toolId, toolStr) != 2)
                return fail(si, -1, "fscanf( fp, \"%x %s\", &toolId, toolStr ) == 2");
        }
        unsigned numSamples = 0;
        if (std::fscanf(fp, "%x", &numSamples) != 1)
            return fail(si, -1, "fscanf( fp, \"%x\", &numSamples ) == 1");
        Stroke stroke;
        for (unsigned i = 0; i < numSamples; ++i) {
            char mouseIsUp, isCurrent, shiftKey, optionKey, commandKey, controlKey, capsLockKey, spaceKey;
            char actualSample, applicationTime;
            unsigned toolSelector, capabilities;
            float when, whereX, whereY, z, pressure, rotation, xtilt, ytilt, thumbWheel;
            if (std::fscanf(fp, " %c %c %c %c %c %c %c %c %x %f %f %f %f %f %f %f %f %f %c %c %x", &mouseIsUp,
                            &isCurrent, &shiftKey, &optionKey, &commandKey, &controlKey, &capsLockKey, &spaceKey,
                            &toolSelector, &when, &whereX, &whereY, &z, &pressure, &rotation, &xtilt, &ytilt,
                            &thumbWheel, &actualSample, &applicationTime, &capabilities) != 21)
                return fail(si, int(i),
                            "fscanf( fp, \" %c %c %c %c %c %c %c %c %x %f %f %f %f %f %f %f %f %f %c %c %x\", "
                            "&mouseIsUp, &isCurrent, &shiftKey, &optionKey, &commandKey, &controlKey, "
                            "&capsLockKey, &spaceKey, &toolSelector, &when, &whereX, &whereY, &z, &pressure, "
                            "&rotation, &xtilt, &ytilt, &thumbWheel, &actualSample, &applicationTime, "
                            "&capabilities ) == 21");
            if (actualSample != 't')
                continue;
            // Far-off positions would make the resampling and synthesis of
            // playback crawl; an out-of-range pose would paint nonsense.
            const bool sane = std::isfinite(when) && within(whereX, kMinPosition, kMaxPosition) &&
                              within(whereY, kMinPosition, kMaxPosition) && within(pressure, 0.0f, 1.0f) &&
                              within(xtilt, -1.0f, 1.0f) && within(ytilt, -1.0f, 1.0f) &&
                              within(rotation, 0.0f, kMaxRotation);
            if (!sane)
                return fail(si, int(i),
                            "the sample's time is finite, its position within a canvas beyond each edge, "
                            "its pressure 0 to 1, its tilt -1 to 1 and its rotation 0 to 360");
            stroke.push_back({W * whereX, H * whereY, pressure, xtilt, ytilt, rotation, when, capabilities != 0});
        }
        if (stroke.empty())
            continue;
        const double path = pathLength(stroke);
        const PathRoom room = pathRoom(filePath, path);
        char note[256];
        if (room == PathRoom::StrokeTooLong) {
            std::snprintf(note, sizeof note,
                          "stroke %d is left out: its path is %.0f pixels long, more than the %.0f a loaded "
                          "stroke may have",
                          si, path, kMaxLoadedStrokePath);
            leftOut.push_back(note);
            continue;
        }
        if (room == PathRoom::FileFull) {
            std::snprintf(note, sizeof note,
                          "strokes %d and on are left out: with them the strokes' paths would pass the %.0f "
                          "pixels a loaded file may have",
                          si, kMaxLoadedFilePath);
            leftOut.push_back(note);
            break;
        }
        filePath += path;
        strokes.push_back(std::move(stroke));
    }
    return true;
}
