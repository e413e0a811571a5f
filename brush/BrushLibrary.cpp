#include "BrushLibrary.h"

#include "BinaryIO.h"

#include <istream>
#include <iterator>
#include <ostream>

namespace tuftix_0000000110000 {

namespace {

// The smallest brush record: empty ID and name, index, three 3 x 3 x 1
// maps, profile flag, four curves without points and the pose strength.
constexpr uint64_t kMinBrushRecordBytes = 4 + 4 + 4 + 3 * (12 + 9) + 1 + 4 * 4 + 4;

// The reason goes to the caller, which says it once.
bool fail(std::string& err, const char* action, const std::string& detail)
{
    err = std::string(action) + ": " + detail;
    return false;
}

const char* const kCannotRead = "Cannot read brush collection";
const char* const kCannotWrite = "Cannot write brush collection";

std::string quoted(const std::string& id)
{
    return "\"" + id + "\"";
}

} // namespace

BrushLibrary::BrushLibrary() : _libraryID("01_UntitledLibrary"), _libraryName("UntitledLibrary") {}

BrushLibrary::~BrushLibrary() = default;

void BrushLibrary::getBrushIDs(std::vector<std::string>& ids)
{
    ids.clear();
    for (const auto& entry : _brushes)
        ids.push_back(entry.first);
}

std::string BrushLibrary::getBrushID(size_t i)
{
    std::vector<std::string> ids;
    getBrushIDs(ids);
    return i < ids.size() ? ids[i] : std::string();
}

IModeler* BrushLibrary::getBrushModeler(std::string id, std::string& err)
{
    err.clear();
    const auto it = _brushes.find(id);
    if (it == _brushes.end()) {
        err = "Brush type " + quoted(id) + " does not exist";
        return nullptr;
    }
    return it->second.get();
}

int BrushLibrary::searchBrushID(std::string id)
{
    const auto it = _brushes.find(id);
    return it == _brushes.end() ? -1 : int(std::distance(_brushes.begin(), it));
}

bool BrushLibrary::insertBrushID(std::string id, std::string& err)
{
    err.clear();
    if (_brushes.count(id)) {
        err = "Brush type " + quoted(id) + " already exists";
        return false;
    }
    _brushes.emplace(std::move(id), std::make_unique<Modeler>());
    return true;
}

bool BrushLibrary::renameBrushID(std::string oldID, std::string newID, std::string& err)
{
    err.clear();
    const auto it = _brushes.find(oldID);
    if (it == _brushes.end()) {
        err = "Brush type " + quoted(oldID) + " does not exist";
        return false;
    }
    if (_brushes.count(newID)) {
        err = "New brush type " + quoted(newID) + " already exists";
        return false;
    }
    // The same shape moves to the new ID, so pointers handed out stay valid.
    auto node = _brushes.extract(it);
    node.key() = std::move(newID);
    _brushes.insert(std::move(node));
    return true;
}

bool BrushLibrary::destroyBrushID(std::string id, std::string& err)
{
    err.clear();
    if (_brushes.erase(id) == 0) {
        err = "Brush type " + quoted(id) + " does not exist";
        return false;
    }
    return true;
}

bool BrushLibrary::parseBrushLibrary_bin(std::istream& in, std::string& err)
{
    err.clear();
    in.clear();
    in.seekg(0);
    if (!in)
        return fail(err, kCannotRead, "the stream cannot be read from its start");
    // Read straight from the stream: a copy of a large file would double
    // the memory that loading it takes.
    uint32_t version;
    if (!BinaryReader(in).u32(version, "the version", err))
        return fail(err, kCannotRead, err);
    return load_bin(version, in, err);
}

bool BrushLibrary::load_bin(unsigned int version, std::istream& stream, std::string& err)
{
    err.clear();
    BinaryReader in(stream);
    // Every string, map and curve read takes its share of the memory the
    // collection may use.
    in.limitMemory(kMaxMemoryBytes);
    std::string libraryID, libraryName;
    uint32_t count;
    if (!in.string(libraryID, "the library ID", err, kMaxIDBytes)
        || !in.string(libraryName, "the library name", err, kMaxIDBytes)
        || !in.u32(count, "the brush count", err))
        return fail(err, kCannotRead, err);
    if (count > kMaxBrushes)
        return fail(err, kCannotRead,
                    std::to_string(count) + " brushes are more than a collection may hold ("
                        + std::to_string(kMaxBrushes) + ")");
    // A u32 count times a small constant cannot wrap in 64 bits.
    if (count * kMinBrushRecordBytes > in.remaining())
        return fail(err, kCannotRead,
                    std::to_string(count) + " brushes cannot fit in the " + std::to_string(in.remaining())
                        + " bytes left");
    // The shapes' own cost is taken at once.
    if (!in.take(count * kShapeBytes, "the brushes", err))
        return fail(err, kCannotRead, err);

    // Everything is read aside and taken over only once the whole file is good.
    std::map<std::string, std::unique_ptr<Modeler>> loaded;
    auto where = [count](uint32_t i) { return "brush " + std::to_string(i + 1) + " of " + std::to_string(count); };
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        if (!in.string(id, "the brush ID", err, kMaxIDBytes))
            return fail(err, kCannotRead, where(i) + ": " + err);
        // Each shape is made from its record alone, never as the default
        // shape first: that costs far more than a small record holds.
        std::unique_ptr<Modeler> modeler = Modeler::fromRecord(version, in, err);
        if (!modeler)
            return fail(err, kCannotRead, where(i) + " (" + quotedForMessage(id) + "): " + err);
        // A written file lists its IDs in ascending order: each one goes
        // straight to the end. Otherwise a later record of the same ID wins.
        if (loaded.empty() || loaded.rbegin()->first < id)
            loaded.emplace_hint(loaded.end(), std::move(id), std::move(modeler));
        else
            loaded[std::move(id)] = std::move(modeler);
    }

    _libraryID.swap(libraryID);
    _libraryName.swap(libraryName);
    // The read nodes move over whole: no second copy of the IDs.
    while (!loaded.empty()) {
        auto node = loaded.extract(loaded.begin());
        auto it = _brushes.find(node.key());
        if (it != _brushes.end())
            it->second = std::move(node.mapped());
        else
            _brushes.insert(_brushes.end(), std::move(node));
    }
    return true;
}

bool BrushLibrary::checkWritable(std::string& err) const
{
    if (!checkStringLength(_libraryID, kMaxIDBytes, "the library ID", err)
        || !checkStringLength(_libraryName, kMaxIDBytes, "the library name", err))
        return false;
    // The memory the reader will count for the collection written.
    uint64_t memory = _libraryID.size() + _libraryName.size();
    for (const auto& entry : _brushes) {
        const Modeler& shape = *entry.second;
        const Modeler::_Brush& b = shape.brushData();
        if (!checkStringLength(entry.first, kMaxIDBytes, "the brush ID", err)
            || !checkStringLength(shape.getBrushName(), Modeler::kMaxNameBytes, "the brush name", err)
            || !b.checkWritable(err)) {
            err = "brush " + quotedForMessage(entry.first) + ": " + err;
            return false;
        }
        memory += kShapeBytes + entry.first.size() + shape.getBrushName().size() + b.icon.data.size()
            + b.mask.data.size() + b.lengthMap.data.size();
        for (const Curve2D& c : b.curves)
            memory += c.segments.size() * sizeof(Segment2D);
    }
    if (memory > kMaxMemoryBytes) {
        err = "the collection would take " + std::to_string(memory)
            + " bytes of memory when read, more than it may use (" + std::to_string(kMaxMemoryBytes) + " bytes)";
        return false;
    }
    return true;
}

bool BrushLibrary::writeBrushLibrary_bin(unsigned int version, std::ostream& out, std::string& err)
{
    err.clear();
    if (!checkWritable(err))
        return fail(err, kCannotWrite, err);
    out.seekp(0);
    if (!out)
        return fail(err, kCannotWrite, "the stream cannot be written from its start");
    BinaryWriter(out).u32(version);
    return save_bin(1, out, err);
}

bool BrushLibrary::save_bin(unsigned int version, std::ostream& out, std::string& err)
{
    err.clear();
    if (!checkWritable(err))
        return fail(err, kCannotWrite, err);
    BinaryWriter w(out);
    w.string(_libraryID);
    w.string(_libraryName);
    w.u32(uint32_t(_brushes.size()));
    for (const auto& entry : _brushes) {
        w.string(entry.first);
        entry.second->save_bin(version, w);
    }
    out.flush();
    if (!w.good())
        return fail(err, kCannotWrite, "write error");
    return true;
}

IBrushLibrary* IBrushLibrary::createNewIBrushLibrary()
{
    return new BrushLibrary();
}

void IBrushLibrary::destroyIBrushLibrary(IBrushLibrary* library)
{
    delete library;
}

} // namespace tuftix_0000000110000

tuftix_0000000110000::IBrushLibrary* tuftixCreateNewIBrushLibrary()
{
    return new tuftix_0000000110000::BrushLibrary();
}

void tuftixDestroyIBrushLibrary(tuftix_0000000110000::IBrushLibrary* library)
{
    if (library)
        delete library;
}
