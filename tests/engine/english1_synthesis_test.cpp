// The default example library at work: pose synthesis of words that are not
// in it, and real tablet handwriting through every mode.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "query_checksum.h"
#include "quillmate_fixtures.h"
#include "stylusEnhancement.h"

namespace {

const std::string kEnglish1 = QM_SOURCE_DIR "/data/English1.cyn";
const std::string kHeldOutWords = QM_BINARY_DIR "/tools/heldout-words.cyn";
const std::string kRealData = QM_SOURCE_DIR "/tests/engine/data/realdata-queries.cyn";

// Field positions in a record.
enum { X, Y, Pressure, XTilt, YTilt, Rotation, Time };

std::vector<float> allQueryRecords(engine& qm)
{
    std::vector<float> records;
    for (int s = 0; s < qm->numQuerysStroke(); ++s)
        qm->queryStroke(s, records);
    return records;
}

// Smallest difference of two angles in degrees.
double angleDiff(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

struct poseError {
    double pressure, tilt, rotation;  // RMS; tilt over both axes
};

// RMS pose error against `truth` of the poses poseOf(k) gives for the
// record at offset k.
template <typename PoseOf>
poseError rmsError(const std::vector<float>& truth, PoseOf poseOf)
{
    double p = 0, t = 0, r = 0;
    const size_t n = truth.size() / kFloatsPerRecord;
    for (size_t k = 0; k < truth.size(); k += kFloatsPerRecord) {
        const float* pose = poseOf(k);
        p += std::pow(pose[Pressure] - truth[k + Pressure], 2);
        t += std::pow(pose[XTilt] - truth[k + XTilt], 2) + std::pow(pose[YTilt] - truth[k + YTilt], 2);
        r += std::pow(angleDiff(pose[Rotation], truth[k + Rotation]), 2);
    }
    return {std::sqrt(p / n), std::sqrt(t / (2 * n)), std::sqrt(r / n)};
}

std::ostream& operator<<(std::ostream& out, const poseError& e)
{
    return out << "pressure " << e.pressure << ", tilt " << e.tilt << ", rotation " << e.rotation
               << " degrees";
}

TEST(DefaultLibrary, IsFoundInTheResourceFolder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(QM_BINARY_DIR "/stage/share/quillmate");
    engine qm;
    const std::string out = printed([&] { qm->init(nullptr); });
    std::filesystem::current_path(before);

    EXPECT_EQ(out.rfind("# strokes : ", 0), 0u) << out;
    ASSERT_GT(qm->numLibraryStroke(), 0);
    EXPECT_EQ(qm->numOriginalLibraryStroke(), qm->numLibraryStroke());
    std::vector<float> all;
    for (int s = 0; s < qm->numLibraryStroke(); ++s)
        qm->libraryStroke(s, all);
    EXPECT_GE(all.size() / kFloatsPerRecord, 100u);  // enough for every neighbour list
    for (size_t k = 0; k < all.size(); k += kFloatsPerRecord) {
        ASSERT_TRUE(all[k + X] >= 0 && all[k + X] <= 1 && all[k + Y] >= 0 && all[k + Y] <= 1) << k;
    }
}

TEST(DefaultLibrary, HeldOutWordsPoseBeatsConstantMeanAndRandomSample)
{
    engine qm;
    printed([&] {
        qm->loadAnotherLibrary(kEnglish1.c_str());
        qm->loadQueryLibrary(kHeldOutWords.c_str());
    });
    ASSERT_GT(qm->numQuerysStroke(), 0) << "held-out words not written: " << kHeldOutWords;

    // Two baselines: the library's mean pose (the circular mean for
    // rotation), and the pose of a library sample picked at random.
    std::vector<float> library;
    for (int s = 0; s < qm->numLibraryStroke(); ++s)
        qm->libraryStroke(s, library);
    const size_t librarySamples = library.size() / kFloatsPerRecord;
    float mean[kFloatsPerRecord] = {};
    double sums[kFloatsPerRecord] = {}, c = 0, sn = 0;
    const double degree = std::acos(-1.0) / 180;
    for (size_t k = 0; k < library.size(); k += kFloatsPerRecord) {
        for (int f : {Pressure, XTilt, YTilt})
            sums[f] += library[k + f];
        c += std::cos(library[k + Rotation] * degree);
        sn += std::sin(library[k + Rotation] * degree);
    }
    for (int f : {Pressure, XTilt, YTilt})
        mean[f] = static_cast<float>(sums[f] / librarySamples);
    mean[Rotation] = static_cast<float>(std::atan2(sn, c) / degree);

    const std::vector<float> truth = allQueryRecords(qm);
    qm->setMode(1);
    printed([&] { qm->performSynthesis(true); });
    const std::vector<float> synthesised = allQueryRecords(qm);
    ASSERT_EQ(synthesised.size(), truth.size());

    const poseError syn = rmsError(truth, [&](size_t k) { return &synthesised[k]; });
    const poseError constant = rmsError(truth, [&](size_t) { return mean; });
    std::mt19937 pick(1);
    const poseError random = rmsError(truth, [&](size_t) {
        return &library[pick() % librarySamples * kFloatsPerRecord];
    });
    std::cout << "RMS error of the held-out words' pose\n  synthesised:   " << syn
              << "\n  constant mean: " << constant << "\n  random sample: " << random << '\n';
    // The whole pose follows the motion, which the matching sees; what it
    // cannot see (the posture of each page and line) is small. Copying the
    // pose of matched samples must beat both baselines clearly.
    const struct {
        const char* name;
        double synthesised, constant, random;
    } fields[] = {{"pressure", syn.pressure, constant.pressure, random.pressure},
                  {"tilt", syn.tilt, constant.tilt, random.tilt},
                  {"rotation", syn.rotation, constant.rotation, random.rotation}};
    for (const auto& f : fields) {
        EXPECT_LT(f.synthesised, 0.8 * f.constant) << f.name;
        EXPECT_LT(f.synthesised, f.random) << f.name;
    }
}

TEST(RealHandwriting, SynthesisesInEveryModeWithoutNaN)
{
    engine qm;
    printed([&] {
        qm->loadAnotherLibrary(kEnglish1.c_str());
        qm->loadQueryLibrary(kRealData.c_str());
    });
    ASSERT_EQ(qm->numQuerysStroke(), 8);
    // Each stroke in one mode, each mode on two strokes.
    for (int s = 0; s < qm->numQuerysStroke(); ++s) {
        std::vector<float> in;
        qm->queryStroke(s, in);
        const int n = static_cast<int>(in.size() / kFloatsPerRecord);
        const int mode = 1 + s % 4;
        SCOPED_TRACE("stroke " + std::to_string(s) + " mode " + std::to_string(mode));
        qm->setMode(mode);
        std::vector<float> out(in.size(), NAN);
        const std::string log = printed([&] { qm->processStroke(in.data(), out.data(), n); });
        EXPECT_NE(log.find("Finish Synthesis"), std::string::npos);
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_TRUE(std::isfinite(out[k])) << "sample " << k / kFloatsPerRecord;
    }
}

TEST(RealHandwriting, StrokesInTheLibraryGetTheirOwnPoseBack)
{
    engine qm;
    printed([&] {
        qm->loadAnotherLibrary(kRealData.c_str());
        qm->loadQueryLibrary(kRealData.c_str());
    });
    const std::vector<float> truth = allQueryRecords(qm);
    ASSERT_FALSE(truth.empty());
    printed([&] { qm->performSynthesis(true); });
    const std::vector<float> synthesised = allQueryRecords(qm);
    ASSERT_EQ(synthesised.size(), truth.size());
    for (size_t k = 0; k < truth.size(); k += kFloatsPerRecord) {
        SCOPED_TRACE(k / kFloatsPerRecord);
        for (int f : {Pressure, XTilt, YTilt})
            EXPECT_NEAR(synthesised[k + f], truth[k + f], 1e-6);
        EXPECT_NEAR(angleDiff(synthesised[k + Rotation], truth[k + Rotation]), 0.0, 1e-4);
    }
}

// Strokes of 1 to 400 samples on wandering paths, as a ".cyn" file: the
// short strokes that synthesis treats apart, and strokes long enough for
// every part of the trajectory fit.
std::string mixedStrokes()
{
    std::ostringstream out;
    out.precision(10);
    const int sizes[] = {1, 2, 3, 1, 40, 400, 1, 7, 120, 2, 60};
    out << "test # fixture #\nfixture 5 0\n" << std::size(sizes) << '\n';
    for (size_t s = 0; s < std::size(sizes); ++s) {
        out << "stroke " << s << ' ' << sizes[s] << '\n';
        for (int j = 0; j < sizes[s]; ++j) {
            const double t = 0.007 * j, phase = 0.9 * s;
            out << j << ' ' << t << ' ' << 0.2 + 0.05 * s + 0.2 * t + 0.04 * std::sin(4.1 * t + phase) << ' '
                << 0.3 + 0.1 * std::sin(6.3 * t + phase) + 0.02 * std::cos(13.1 * t) << ' '
                << 0.5 + 0.3 * std::sin(3 * t + s) << ' ' << 180 + 90 * std::sin(2 * t + phase) << ' '
                << 0.3 * std::sin(t + phase) << ' ' << 0.2 * std::cos(3 * t) << '\n';
        }
    }
    return out.str();
}

// "Syn At Once " over whole query sets with the default library, in every
// mode the application uses, gives what the views and "Save Results " read
// bit for bit as the code that built every query stroke's neighbour lists
// and path tables at once: these checksums were recorded from it. Taken in
// batches of about 100 samples, a set gives the same.
TEST(DefaultLibrary, QuerySetSynthesisIsPinned)
{
    scratchDir dir;
    const std::string mixed = dir.str() + "mixed.cyn";
    std::ofstream(mixed) << mixedStrokes();
    const struct {
        std::string file;
        int mode;
        uint64_t checksum;
    } cases[] = {
        {kHeldOutWords, 1, 0xa5fb98e6fa9faa21ull},
        {kHeldOutWords, 2, 0x339e18a4b9dfaf28ull},
        {kHeldOutWords, 3, 0x3a0ce1564d39620eull},
        {kRealData, 1, 0x9124e07e8a605f9full},
        {kRealData, 2, 0xba1d171d22ab8d4eull},
        {kRealData, 3, 0x3451dbe5d576bb1ull},
        {mixed, 1, 0xadc4ef3107f44d96ull},
        {mixed, 2, 0x18ff5b235093d093ull},
        {mixed, 3, 0xa8dd0cb52c3b846bull},
    };
    engine qm;
    printed([&] { qm->loadAnotherLibrary(kEnglish1.c_str()); });
    for (int batch : {stylusEnhancement::samplesPerBatch, 100}) {
        scopedValue<int> batchSize(stylusEnhancement::samplesPerBatch, batch);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file + " mode " + std::to_string(c.mode) + " batches of " +
                         std::to_string(batch));
            printed([&] { qm->loadQueryLibrary(c.file.c_str()); });
            ASSERT_GT(qm->numQuerysStroke(), 0);
            qm->setMode(c.mode);
            printed([&] { qm->performSynthesis(true); });
            EXPECT_EQ(queryChecksum(qm), c.checksum) << std::hex << queryChecksum(qm);
        }
    }
}

// The query set is synthesised in place: a run's search matches the
// velocities the last run left in the set (of a trajectory run: those of
// its trajectory), not those drawn. So a second trajectory run moves the
// positions a little, a pose run keeps the positions it finds, and loading
// the set again starts afresh.
TEST(DefaultLibrary, AQuerySetRunStartsFromTheLastAndALoadStartsAfresh)
{
    engine qm;
    printed([&] { qm->loadAnotherLibrary(kEnglish1.c_str()); });
    // The records of stroke 0 after a run in `mode`.
    auto run = [&](int mode) {
        qm->setMode(mode);
        printed([&] { qm->performSynthesis(true); });
        std::vector<float> records;
        qm->queryStroke(0, records);
        return records;
    };
    const struct {
        bool load;
        int mode;
        double x, y;
    } steps[] = {
        {true, 2, 0.141794, 0.107131},
        {false, 2, 0.141715, 0.107287},
        {false, 1, 0.141715, 0.107287},
        {true, 2, 0.141794, 0.107131},
    };
    for (const auto& s : steps) {
        if (s.load)
            printed([&] { qm->loadQueryLibrary(kHeldOutWords.c_str()); });
        const std::vector<float> records = run(s.mode);
        ASSERT_GT(records.size(), 50u * kFloatsPerRecord);
        EXPECT_NEAR(records[49 * kFloatsPerRecord + X], s.x, 1e-6);
        EXPECT_NEAR(records[49 * kFloatsPerRecord + Y], s.y, 1e-6);
    }
}

}  // namespace
