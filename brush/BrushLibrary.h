// A collection of brush shapes by ID, read from and written to ".tfxset"
// files: little-endian records without magic number or checksum.
#pragma once

#include "Modeler.h"
#include "tuftix.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tuftix_0000000110000 {

class BrushLibrary : public IBrushLibrary {
public:
    // The most memory a collection read from a file may take, as the reader
    // counts it: kShapeBytes per shape, its ID's, name's and maps' bytes,
    // and its curves' segments (Curve2D::kMaxPoints bounds each curve,
    // Map2D::kMaxBytes each map), with the library's ID and name. A file
    // that would pass it is refused before the piece that passes it is
    // allocated. The program's own collection takes about 100 KB.
    static constexpr uint64_t kMaxMemoryBytes = uint64_t(1) << 30;
    // The most brushes a collection may hold: far more than any real one
    // (the program's own holds 8).
    static constexpr uint32_t kMaxBrushes = uint32_t(1) << 20;
    // What a shape costs besides its data: the shape itself, its place in
    // the collection and the heap's bookkeeping for its dozen blocks.
    static constexpr uint64_t kShapeBytes = sizeof(Modeler) + 256;
    // The longest brush ID, library ID or library name a file may hold: as
    // long as a brush name may be, far more than any real one (the
    // program's own are at most 26 bytes). The program keeps its own list
    // of the IDs besides the collection: this bound keeps that copy small.
    static constexpr uint32_t kMaxIDBytes = Modeler::kMaxNameBytes;

    BrushLibrary();
    ~BrushLibrary() override;

    void setLibraryID(std::string id) override { _libraryID = std::move(id); }
    void setLibraryName(std::string name) override { _libraryName = std::move(name); }
    std::string getLibraryID() override { return _libraryID; }
    std::string getLibraryName() override { return _libraryName; }

    size_t getNumBrushIDs() override { return _brushes.size(); }
    // Every ID in ascending byte order.
    void getBrushIDs(std::vector<std::string>& ids) override;
    // Entry i of getBrushIDs; empty when i is out of range.
    std::string getBrushID(size_t i) override;
    // The shape of id, owned by the collection; null with a message if absent.
    IModeler* getBrushModeler(std::string id, std::string& err) override;
    void destroyLibrary() override {}

    // Reads a whole collection file from the stream's start. On any fault
    // the collection is left unchanged and the answer is false, with the
    // reason in err. A file may hold at most kMaxBrushes shapes within
    // kMaxMemoryBytes, and IDs and names of at most kMaxIDBytes.
    bool parseBrushLibrary_bin(std::istream& in, std::string& err) override;
    // Writes a whole collection file from the stream's start; false with a
    // message when the stream fails, or, before anything is written, when
    // the file would not read back: an ID or name is longer than
    // kMaxIDBytes, a shape holds a value that its record would not (see
    // Modeler::_Brush::checkWritable), or the collection would take more
    // than kMaxMemoryBytes.
    bool writeBrushLibrary_bin(unsigned int version, std::ostream& out, std::string& err) override;

    // Position of id in ascending order, -1 when absent.
    int searchBrushID(std::string id) override;
    bool insertBrushID(std::string id, std::string& err) override;
    bool renameBrushID(std::string oldID, std::string newID, std::string& err) override;
    bool destroyBrushID(std::string id, std::string& err) override;

    // The collection body: library ID and name, then the brush records. A
    // record whose ID is already present replaces that shape; other shapes
    // stay.
    bool save_bin(unsigned int version, std::ostream& out, std::string& err) override;
    bool load_bin(unsigned int version, std::istream& in, std::string& err) override;

private:
    // False, with the reason in err, when the collection could not be
    // written so that it reads back.
    bool checkWritable(std::string& err) const;

    std::map<std::string, std::unique_ptr<Modeler>> _brushes;
    std::string _libraryID;
    std::string _libraryName;
};

} // namespace tuftix_0000000110000
