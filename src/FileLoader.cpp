#include "FileLoader.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>

#include "globals.h"
#include "stylusStrokeLibrary.h"

namespace {

// Reads the stroke part of a ".cyn" file after its header texts. Stops at the
// first item that cannot be read; what was read before it stays in the
// library. Returns an empty string on success, else what went wrong.
class cynReader {
public:
    cynReader(std::istream& in, stylusStrokeLibrary* library) : _in(in), _library(library) {}

    std::string read()
    {
        std::string word;
        int labelCount = 0;
        if (!(_in >> word >> _library->_headerNumber))
            return "missing source word or header number";
        if (!readCount(labelCount))
            return "bad label count";
        for (int i = 0; i < labelCount; ++i) {
            if (!(_in >> word))
                return "missing label " + std::to_string(i);
            _library->_cynElement.labelWords.push_back(word);
        }
        if (!readCount(_declaredStrokes))
            return "bad stroke count";
        for (int s = 0; s < _declaredStrokes; ++s) {
            std::string error = readStroke(s);
            if (!error.empty())
                return error;
        }
        return "";
    }

    int declaredStrokes() const { return _declaredStrokes; }
    int samplesRead() const { return _samplesRead; }

private:
    // A count must be read and not negative; `count` is set only then.
    bool readCount(int& count)
    {
        int value = 0;
        if (!(_in >> value) || value < 0)
            return false;
        count = value;
        return true;
    }

    std::string readStroke(int s)
    {
        std::string word;
        int index = 0;
        int numSamples = 0;
        if (!(_in >> word >> index))
            return "missing header of stroke " + std::to_string(s);
        if (!readCount(numSamples))
            return "bad sample count of stroke " + std::to_string(s);
        auto stroke = std::make_unique<stylusStroke>();
        std::string error;
        for (int k = 0; k < numSamples; ++k) {
            double t, x, y, pressure, rotation, xtilt, ytilt;
            if (!(_in >> index >> t >> x >> y >> pressure >> rotation >> xtilt >> ytilt)) {
                error = "bad sample " + std::to_string(k) + " of stroke " + std::to_string(s);
                break;
            }
            stroke->addStrokeSample(k, t, x, y, 0.0, pressure, rotation, xtilt, ytilt, {}, 0.0, true);
            ++_samplesRead;
        }
        // A stroke cut short keeps the samples read before the fault.
        if (error.empty() || stroke->numSamples() > 0)
            _library->addStylusStroke(stroke.release());
        return error;
    }

    std::istream& _in;
    stylusStrokeLibrary* _library;
    int _declaredStrokes = 0;
    int _samplesRead = 0;
};

}  // namespace

std::string FileLoader::baseName(const std::string& path)
{
    size_t start = path.rfind('/');
    if (start == std::string::npos)
        start = path.rfind('\\');
    start = (start == std::string::npos) ? 0 : start + 1;
    const size_t dot = path.rfind('.');
    const size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
    return path.substr(start, end - start);
}

void FileLoader::loadStylusInputFromCynFile(stylusStrokeLibrary* library, std::string path) const
{
    // A directory opens as a stream on Linux but cannot be read.
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec))
        in.open(path);
    if (!in.is_open()) {
        std::cout << "Cannot open the library file " << path << std::endl;
        return;
    }
    library->_name = baseName(path);

    cynReader reader(in, library);
    std::string error;
    std::string first, second;
    if (std::getline(in, first, '#') && !in.eof() && std::getline(in, second, '#') && !in.eof()) {
        library->_cynElement.headerTexts.push_back(first);
        library->_cynElement.headerTexts.push_back(second);
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        error = reader.read();
    } else {
        error = "header not closed by two '#' marks";
    }
    library->_numOriginalStrokes = library->numStrokes();

    std::cout << "# strokes : " << reader.declaredStrokes();
    std::cout << "   # samples : " << reader.samplesRead() << std::endl;
    if (!error.empty())
        std::cerr << "Malformed library file " << path << ": " << error << "; kept "
                  << library->numStrokes() << " strokes with " << reader.samplesRead()
                  << " samples read before it" << std::endl;
}

void FileLoader::writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                               const stylusStrokeLibrary* query) const
{
    writeSynthesisOutputToCynFile(library, query, gResultFolder);
}

void FileLoader::writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                               const stylusStrokeLibrary* query,
                                               const std::string& folder) const
{
    const std::string path = folder + query->_name + ".cyn";
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        std::cout << "Cannot open the file " << path << " for write" << std::endl;
        return;
    }
    out << std::left;

    auto writeNames = [&out](const char* heading, const std::vector<int>& list) {
        if (list.empty())
            return;
        out << heading;
        for (int a : list)
            out << attributeNames[a] << ' ';
        out << '\n';
    };

    out << "#\n";
    out << "Version 0.0\n";
    out << "Library : " << library->_name << '\n';
    out << "Query   : " << query->_name << '\n';
    out << "Search method : " << gTypeOfSearchingMethod << '\n';
    out << '\n';

    out << '\n';
    writeNames("Known : ", gKnownList);
    writeNames("Unknown : ", gUnknownList);
    writeNames("Both Known and Unknown : ", gBothList);

    out << '\n';
    out << "Parameters : \n";
    for (int i = 0; i < kNumDoubleParas; ++i)
        out << doubleParaNames[i] << " : " << doubleParaValues[i] << '\n';
    for (int i = 0; i < kNumIntParas; ++i)
        out << intParaNames[i] << " : " << intParaValues[i] << '\n';
    for (int i = 0; i < kNumPathCosts; ++i)
        out << dynamicParaNamesForPose[i] << " (pose) : " << dynamicParaValuesForPose[i] << '\n';
    for (int i = 0; i < kNumPathCosts; ++i)
        out << dynamicParaNamesForVelocity[i] << " (velocity) : " << dynamicParaValuesForVelocity[i]
            << '\n';

    out << "#\n";
    out << '\n';
    out << "vandelor " << query->_headerNumber << '\n';
    out << "1\n";
    out << "unrelated\n";
    out << "\n\n";
    out << query->numStrokes() << '\n';

    static const int fileOrder[7] = {attr::Time,     attr::XCoord, attr::YCoord, attr::Pressure,
                                     attr::Rotation, attr::XTilt,  attr::YTilt};
    for (int s = 0; s < query->numStrokes(); ++s) {
        const stylusStroke* stroke = query->stroke(s);
        out << "stroke " << s << '\n';
        out << stroke->numSamples() << '\n';
        for (int j = 0; j < stroke->numSamples(); ++j) {
            out << std::setw(4) << j;
            for (int a : fileOrder)
                out << ' ' << std::setw(13) << stroke->sample(j)->_result[a];
            out << '\n';
        }
        out << '\n';
    }
    out.close();
    if (!out)
        std::cerr << "Writing the file " << path << " failed; it is incomplete" << std::endl;
}
