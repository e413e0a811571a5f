#include "FileLoader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

#include "framework/replacefile.h"
#include "globals.h"
#include "sampleLimits.h"
#include "stylusStrokeLibrary.h"

namespace {

// The values of a sample row after its index, in file order.
constexpr int kRowValues[7] = {attr::Time,     attr::XCoord, attr::YCoord, attr::Pressure,
                               attr::Rotation, attr::XTilt,  attr::YTilt};
// A sample row: its index, then the 7 values.
constexpr int kRowFields = 8;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// How a word read as a number: `number`, or what it is instead.
enum class numberWord { number, outOfRange, notDecimal, notANumber, other };

// What the word from `first` to `last` is, when std::from_chars read it up
// to `end` with `ec` and gave no number: a number past what the type holds
// (or, for a double, so near zero that it would read as 0), hexadecimal
// ("0x1p-2"), or else no number. Kept out of the reading of every value.
numberWord notANumberWord(const char* first, const char* end, const char* last, std::errc ec)
{
    if (end == last && first != last && ec == std::errc::result_out_of_range)
        return numberWord::outOfRange;
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    const bool hex = last - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    return hex ? numberWord::notDecimal : numberWord::other;
}

// Reads the whole text as a number (an optional '+' first). A word that
// is not one may still be a number written as no stroke file writes it
// (notANumberWord), or NaN ("nan"), which is no number.
template <typename Number>
inline numberWord parseNumber(const std::string& text, Number& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        // A number has one sign at most: std::from_chars would read the
        // '-' of "+-0.5" as the number's own.
        if (first != last && *first == '-')
            return numberWord::other;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last)
        return notANumberWord(first, end, last, ec);
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(value))
            return numberWord::notANumber;
    }
    return numberWord::number;
}

// What a word that is no number of the type is, as a message ends:
// "is out of range" and so on; empty for numberWord::other.
template <typename Number>
std::string whatNumberWordIs(numberWord got)
{
    switch (got) {
    case numberWord::outOfRange:
        if constexpr (std::is_integral_v<Number>)
            return "is out of range (" + std::to_string(std::numeric_limits<Number>::min()) + " to " +
                   std::to_string(std::numeric_limits<Number>::max()) + ")";
        else
            return "is out of range: too large, or too near zero, to be read";
    case numberWord::notDecimal:
        return "is not a decimal number";
    case numberWord::notANumber:
        return "is not a number";
    default:
        return "";
    }
}

// Text of the file as a message shows it: at most 24 characters, bytes
// outside printable ASCII as \xHH, so that a damaged file neither floods
// nor garbles the terminal.
std::string shown(const std::string& text)
{
    constexpr size_t kMaxShown = 24;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > kMaxShown)
        out += "...";
    return out;
}

// How a read of text up to a delimiter ended.
enum class textEnd { delimiter, fileEnd, tooLong };

// Reads the stream up to `delim` (taken out, not kept) into `text`, as
// std::getline does, but stops once the text would be longer than
// FileLoader::kMaxTextBytes bytes; with `text` null, the text is skipped
// within the same bound. It reads in chunks, as getline does, not a call a
// byte. An error of the stream's buffer (a read error, memory running out)
// is thrown on by the stream, which throws on its badbit.
textEnd readText(std::istream& in, std::string* text, char delim)
{
    if (text)
        text->clear();
    size_t length = 0;
    char chunk[4096];
    for (;;) {
        in.getline(chunk, sizeof chunk, delim);
        std::streamsize got = in.gcount();
        // getline fails without reaching the file's end only where the
        // chunk is full; at the file's end it fails where it read nothing.
        const bool full = in.fail() && !in.eof();
        const bool fileEnd = in.eof();
        if (!full && !fileEnd)
            --got;  // the delimiter, counted but not kept
        if (length + size_t(got) > FileLoader::kMaxTextBytes)
            return textEnd::tooLong;
        length += size_t(got);
        if (text)
            text->append(chunk, size_t(got));
        if (fileEnd) {
            in.clear(std::ios::eofbit);
            return textEnd::fileEnd;
        }
        if (!full)
            return textEnd::delimiter;
        in.clear();
    }
}

// What refuses a file with a line longer than FileLoader::kMaxTextBytes.
std::string lineTooLongError(int line)
{
    return "line " + std::to_string(line) + " is longer than " + std::to_string(FileLoader::kMaxTextBytes) +
           " bytes, more than a line of a stroke file may hold";
}

// True when `line` (without its LF) holds a line end of CR alone: a CR with
// more than blanks after it. A CR before the LF, or before blanks only, is
// no line end of its own.
bool crLineEnd(const std::string& line)
{
    const size_t cr = line.find('\r');
    return cr != std::string::npos &&
           !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(cr), line.end(), isBlank);
}

// What refuses a file found to have lines ending with CR alone at `line`.
std::string crLineEndsError(int line)
{
    return "line " + std::to_string(line) +
           ": its line ends are CR alone; the lines of a stroke file end with LF or CR LF";
}

std::string formatNumber(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// Whitespace-separated words of a stream, keeping count of the line they
// stand on and of the bytes left after them, and whole lines for the sample
// rows.
class lineTokens {
public:
    // `line` is the number of the line the stream is at, `offset` its byte
    // offset in the file and `size` the file's size (negative when unknown).
    lineTokens(std::istream& in, int line, long long offset, long long size)
        : _in(in), _lineNumber(line - 1), _lineStart(offset), _nextStart(offset), _size(size)
    {
    }

    // The next word, on this line or a later one.
    bool word(std::string& word)
    {
        for (;;) {
            while (_pos < _line.size() && isBlank(_line[_pos]))
                ++_pos;
            if (_pos < _line.size())
                break;
            if (!nextLine())
                return false;
        }
        const size_t start = _pos;
        while (_pos < _line.size() && !isBlank(_line[_pos]))
            ++_pos;
        _wordBytes += _pos - start;
        word.assign(_line, start, _pos - start);
        return true;
    }

    // True when the rest of the current line holds only blanks.
    bool restIsBlank() const
    {
        for (size_t i = _pos; i < _line.size(); ++i)
            if (!isBlank(_line[i]))
                return false;
        return true;
    }

    // The next line that is not blank: `fields` is the number of its words,
    // of which `words` keeps the first `keep` (a damaged row may hold
    // millions).
    bool row(std::vector<std::string>& words, size_t keep, size_t& fields)
    {
        words.clear();
        fields = 0;
        do {
            if (!nextLine())
                return false;
        } while (restIsBlank());
        for (;;) {
            while (_pos < _line.size() && isBlank(_line[_pos]))
                ++_pos;
            if (_pos == _line.size())
                return true;
            const size_t start = _pos;
            while (_pos < _line.size() && !isBlank(_line[_pos]))
                ++_pos;
            _wordBytes += _pos - start;
            if (words.size() < keep)
                words.emplace_back(_line, start, _pos - start);
            ++fields;
        }
    }

    int lineNumber() const { return _lineNumber; }

    // True when the current line, or the part of a line too long that was
    // read, holds a line end of CR alone (crLineEnd). Words may stand on any
    // line, but a stroke's sample count ends its line and a sample row is a
    // line of its own: where those lines are not what they should be, their
    // CRs are what is wrong.
    bool crLineEnds() const { return crLineEnd(_line); }

    // True once a line longer than FileLoader::kMaxTextBytes has stopped the
    // reading: it is the line after lineNumber().
    bool lineTooLong() const { return _lineTooLong; }

    // True once the blank lines read, up to lineNumber(), have come to more
    // than FileLoader::kMaxTextBytes bytes, which stopped the reading: they
    // are skipped at no cost to any other bound, so a stream of them would
    // never end.
    bool tooManyBlankLines() const { return _tooManyBlankLines; }

    // True once the blanks and line ends read, up to those of line
    // lineNumber(), have come to more than FileLoader::kMaxBlankBytes
    // bytes, which stopped the reading.
    bool tooManyBlanks() const { return _tooManyBlanks; }

    // True once the words read, up to those of line lineNumber(), have
    // come to more than FileLoader::kMaxWordBytes bytes, which stopped the
    // reading.
    bool tooManyWordBytes() const { return _tooManyWordBytes; }

    // False for a stream without a size (a pipe): its data is taken as it
    // comes, and only the bounds of a set limit what its counts claim.
    bool sizeKnown() const { return _size >= 0; }

    // Bytes of the file after the last word read, when its size is known.
    long long remainingBytes() const
    {
        return std::max(0LL, _size - _lineStart - static_cast<long long>(_pos));
    }

    // True when nothing but blanks is left, as far as can be told without
    // waiting; what it looks through is not read again. A file of known
    // size is looked through to its end, its blanks counted with those
    // before them: past FileLoader::kMaxBlankBytes it stops, false, with
    // tooManyBlanks() true. A stream without a size (a pipe)
    // is looked through only as far as it holds data already, in the
    // stream's buffer or waiting in the pipe, and at most
    // FileLoader::kMaxTextBytes bytes of it (beyond them it goes on): its
    // writer may keep it open, without writing, for as long as it likes.
    bool atEnd()
    {
        if (!restIsBlank())
            return false;
        std::streambuf* buffer = _in.rdbuf();
        using traits = std::char_traits<char>;
        if (sizeKnown()) {
            size_t blanks = _blanks + lineBlanks();
            int line = _lineNumber + (_lineEnded ? 1 : 0);
            for (int c = buffer->sgetc(); !traits::eq_int_type(c, traits::eof()); c = buffer->snextc()) {
                if (!isBlank(traits::to_char_type(c)))
                    return false;
                _tooManyBlanks = ++blanks > FileLoader::kMaxBlankBytes;
                if (_tooManyBlanks) {
                    _lineNumber = line;
                    return false;
                }
                if (c == '\n')
                    ++line;
            }
            return true;
        }
        // in_avail() counts what the buffer holds, or else what the pipe
        // holds now (which a read takes without waiting): 0 when nothing
        // has come yet, and also at the end (a filebuf open on a pipe
        // never gives -1), which reads the same here.
        for (size_t looked = 0; buffer->in_avail() > 0; ++looked) {
            const int c = buffer->sbumpc();
            if (traits::eq_int_type(c, traits::eof()))
                return true;
            if (!isBlank(traits::to_char_type(c)) || looked == FileLoader::kMaxTextBytes)
                return false;
        }
        return true;
    }

private:
    // The blanks of the current line, its line end included: all but its
    // words once they are read, as they are before the line is left.
    size_t lineBlanks() const { return _line.size() - _wordBytes + (_lineEnded ? 1 : 0); }

    bool nextLine()
    {
        // Every word of the line left has been read (the callers see to
        // it): the rest of it is blanks.
        _blanks += lineBlanks();
        _words += _wordBytes;
        _tooManyBlanks = _blanks > FileLoader::kMaxBlankBytes;
        _tooManyWordBytes = _words > FileLoader::kMaxWordBytes;
        if (_tooManyBlanks || _tooManyWordBytes)
            return false;
        const textEnd end = readText(_in, &_line, '\n');
        _lineTooLong = end == textEnd::tooLong;
        _lineEnded = end == textEnd::delimiter;
        _wordBytes = 0;
        if (_lineTooLong || (end == textEnd::fileEnd && _line.empty()))
            return false;
        ++_lineNumber;
        _pos = 0;
        _lineStart = _nextStart;
        _nextStart += static_cast<long long>(_line.size()) + 1;
        // A blank line costs its bytes and its line end.
        if (restIsBlank()) {
            _blankBytes += _line.size() + 1;
            _tooManyBlankLines = _blankBytes > FileLoader::kMaxTextBytes;
            if (_tooManyBlankLines)
                return false;
        }
        return true;
    }

    std::istream& _in;
    std::string _line;
    size_t _pos = 0;
    int _lineNumber;
    long long _lineStart;  // offset of the current line
    long long _nextStart;  // offset of the line after it
    long long _size;
    bool _lineTooLong = false;
    size_t _blankBytes = 0;  // of the blank lines read
    bool _tooManyBlankLines = false;
    bool _lineEnded = false;  // the current line has its line end
    size_t _wordBytes = 0;    // of the words read on the current line
    size_t _blanks = 0;       // of the lines read before the current one
    size_t _words = 0;        // bytes of the words of those lines
    bool _tooManyBlanks = false;
    bool _tooManyWordBytes = false;
};

// The fewest bytes an item can take in a file, with a separator before it:
// a label word; a stroke header "s 0 0"; a sample row of 8 one-character
// fields.
constexpr int kMinLabelBytes = 2;
constexpr int kMinStrokeBytes = 6;
constexpr int kMinRowBytes = 16;

// Reads the stroke part of a ".cyn" file after its header texts. Items up to
// a stroke's sample count are words that may stand on any line (a stroke's
// first a word of text, "stroke" in written files); every sample is a row
// of its own line: its index and its 7 values, each a finite number
// within the range of a pen sample (sampleLimits.h). A count is trusted only
// as far as the rest of the file could hold what it counts. Strokes without
// samples are left out (but count toward the set's limits). Stops at the
// first item that cannot be read, or that would take the set past its
// limits; what was read before it stays in the library. Returns an empty
// string on success, else what went wrong.
class cynReader {
public:
    cynReader(lineTokens& in, stylusStrokeLibrary* library, const cynLimits& limits)
        : _in(in), _library(library), _limits(limits)
    {
    }

    std::string read()
    {
        std::string word;
        int labelCount = 0;
        if (!_in.word(word))
            return at("missing source word or header number");
        if (const numberWord got = readInt(_library->_headerNumber, word); got != numberWord::number)
            return notAWholeNumber("header number", word, got, "missing source word or header number");
        std::string error = readCount(labelCount, "label count");
        if (error.empty() && labelCount > FileLoader::kMaxLabelWords)
            error = at("label count " + std::to_string(labelCount) + " is more than " +
                       std::to_string(FileLoader::kMaxLabelWords));
        if (error.empty())
            error = pastTheFile(labelCount, "label count", kMinLabelBytes);
        if (!error.empty())
            return error;
        size_t labelBytes = 0;
        for (int i = 0; i < labelCount; ++i) {
            if (!_in.word(word))
                return at("missing label " + std::to_string(i));
            labelBytes += word.size();
            if (labelBytes > FileLoader::kMaxTextBytes)
                return at("the label words up to label " + std::to_string(i) + " hold more than " +
                          std::to_string(FileLoader::kMaxTextBytes) + " bytes, more than a stroke file may hold");
            _library->_cynElement.labelWords.push_back(word);
        }
        int strokes = 0;
        error = readCount(strokes, "stroke count");
        if (error.empty())
            error = pastTheFile(strokes, "stroke count", kMinStrokeBytes);
        if (!error.empty())
            return error;
        _declaredStrokes = strokes;
        for (int s = 0; s < _declaredStrokes; ++s) {
            error = readStroke(s);
            if (!error.empty())
                return error;
        }
        _unreadRest = !_in.atEnd();
        if (_in.tooManyBlanks()) {
            _unreadRest = false;
            return boundPassed();
        }
        return "";
    }

    int declaredStrokes() const { return _declaredStrokes; }
    bool unreadRest() const { return _unreadRest; }
    int samplesRead() const { return _samplesRead; }
    int emptyStrokes() const { return _emptyStrokes; }

private:
    // `what` went wrong at the current line. A line too long to be read,
    // or a bound of blanks passed, is what stopped the read that failed,
    // whatever the reader expected.
    std::string at(const std::string& what) const
    {
        const std::string bound = boundPassed();
        return bound.empty() ? "line " + std::to_string(_in.lineNumber()) + ": " + what : bound;
    }

    // The bound of a line's length or of blanks whose passing stopped the
    // reading, as a message; an empty string when none did.
    std::string boundPassed() const
    {
        const std::string line = "line " + std::to_string(_in.lineNumber());
        if (_in.lineTooLong())
            return _in.crLineEnds() ? crLineEndsError(_in.lineNumber() + 1)
                                    : lineTooLongError(_in.lineNumber() + 1);
        if (_in.tooManyBlankLines())
            return line + ": the blank lines up to this one hold more than " +
                   std::to_string(FileLoader::kMaxTextBytes) + " bytes, more than a stroke file may hold";
        if (_in.tooManyBlanks())
            return line + ": the blanks and line ends up to this one come to more than " +
                   std::to_string(FileLoader::kMaxBlankBytes) + " bytes, more than a stroke file may hold";
        if (_in.tooManyWordBytes())
            return line + ": the words up to this line come to more than " +
                   std::to_string(FileLoader::kMaxWordBytes) + " bytes, more than a stroke file may hold";
        return "";
    }

    // Reads the next word, kept in `word`, as a whole number into `value`;
    // a missing word is numberWord::other.
    numberWord readInt(int& value, std::string& word)
    {
        if (!_in.word(word)) {
            word.clear();
            return numberWord::other;
        }
        return parseNumber(word, value);
    }

    // What is wrong with `word`, read as `got` for `what`: "`what` '...' is
    // out of range" and so on, or `otherwise` for a word that is no number
    // of the kinds whatNumberWordIs names (or no word at all).
    template <typename Number>
    std::string notRead(const std::string& what, const std::string& word, numberWord got,
                        const std::string& otherwise) const
    {
        const std::string is = whatNumberWordIs<Number>(got);
        return at(is.empty() ? otherwise : what + " '" + shown(word) + "' " + is);
    }

    // What is wrong with `word`, read as `got` for the whole number `what`,
    // as notRead says it; a word there that is no number of the kinds it
    // names is quoted, and only one that is not there is `missing`.
    std::string notAWholeNumber(const std::string& what, const std::string& word, numberWord got,
                                const std::string& missing) const
    {
        return notRead<int>(what, word, got,
                            word.empty() ? missing : what + " '" + shown(word) + "' is not a whole number");
    }

    // A count must be read and not negative. Returns what is wrong with it,
    // or an empty string.
    std::string readCount(int& count, const std::string& what)
    {
        std::string word;
        if (const numberWord got = readInt(count, word); got != numberWord::number)
            return notAWholeNumber(what, word, got, "bad " + what);
        return count < 0 ? at("bad " + what) : "";
    }

    // What is wrong with a count of items of at least `minBytes` each when
    // the rest of the file cannot hold them; an empty string when it can, or
    // when the file's size is not known.
    std::string pastTheFile(int count, const std::string& what, int minBytes) const
    {
        // The last item may end the file without a line end.
        if (!_in.sizeKnown() || static_cast<long long>(count) * minBytes <= _in.remainingBytes() + 1)
            return "";
        return at(what + " " + std::to_string(count) + " is more than the rest of the file can hold");
    }

    // What is wrong with the value `what` of a sample row, whose word
    // `text` read as `got`: "... is not a number" but for the kinds of
    // number words whatNumberWordIs names.
    std::string notANumber(const std::string& what, const std::string& text, numberWord got) const
    {
        return notRead<double>(what, text, got, what + " '" + shown(text) + "' is not a number");
    }

    // Checks one sample row of `fields` words, of which `words` holds the
    // first ones; on success `values` holds its 7 values.
    std::string readRow(const std::vector<std::string>& words, size_t fields, double values[7],
                        const std::string& which) const
    {
        if (fields != static_cast<size_t>(kRowFields))
            return _in.crLineEnds() ? crLineEndsError(_in.lineNumber())
                                    : at(which + " has " + std::to_string(fields) +
                                         " fields; a sample row holds 8: its index and 7 values");
        double index = 0;
        if (const numberWord got = parseNumber(words[0], index); got != numberWord::number)
            return notANumber(which + ": index", words[0], got);
        for (int v = 0; v < 7; ++v) {
            const int a = kRowValues[v];
            const std::string& text = words[v + 1];
            if (const numberWord got = parseNumber(text, values[v]); got != numberWord::number)
                return notANumber(which + ": " + attributeNames[a], text, got);
            if (!sampleLimits::sane(a, values[v]))
                return at(which + ": " + attributeNames[a] + " " + shown(text) + " lies outside -" +
                          formatNumber(sampleLimits::bound(a)) + " to " +
                          formatNumber(sampleLimits::bound(a)));
        }
        return "";
    }

    std::string readStroke(int s)
    {
        std::string word;
        int index = 0;
        int numSamples = 0;
        const std::string stroke_s = "stroke " + std::to_string(s);
        if (!_in.word(word))
            return at("missing header of " + stroke_s);
        // A stroke begins with a word ("stroke" in the files written here),
        // which is not kept; but a word holding a control character (a NUL
        // byte, say) is no text: the file is damaged.
        if (std::any_of(word.begin(), word.end(), [](char c) {
                const unsigned char b = static_cast<unsigned char>(c);
                return b < 0x20 || b == 0x7f;
            }))
            return at(stroke_s + " begins with '" + shown(word) + "', which holds a control character");
        if (const numberWord got = readInt(index, word); got != numberWord::number)
            return notAWholeNumber(stroke_s + ": index", word, got, "missing header of " + stroke_s);
        std::string error = readCount(numSamples, "sample count of " + stroke_s);
        if (error.empty())
            error = pastTheLimits(stroke_s, numSamples);
        if (error.empty())
            error = pastTheFile(numSamples, stroke_s + ": sample count", kMinRowBytes);
        if (!error.empty())
            return error;
        if (!_in.restIsBlank())
            return _in.crLineEnds() ? crLineEndsError(_in.lineNumber())
                                    : at("text after the sample count of " + stroke_s +
                                         "; every sample stands on a line of its own");
        // A stroke without samples is left out, but counted (above).
        if (numSamples == 0) {
            ++_emptyStrokes;
            return "";
        }
        auto stroke = std::make_unique<stylusStroke>();
        error = readSamples(*stroke, numSamples, stroke_s);
        // A stroke cut short keeps the samples read before the fault.
        if (stroke->numSamples() > 0) {
            _library->addStylusStroke(stroke.release());
            ++_strokesRead;
        }
        return error;
    }

    // Reads the `numSamples` sample rows of stroke_s into `stroke`, up to
    // the first that cannot be read; returns what is wrong with it, or an
    // empty string.
    std::string readSamples(stylusStroke& stroke, int numSamples, const std::string& stroke_s)
    {
        std::vector<std::string> words;
        size_t fields = 0;
        for (int k = 0; k < numSamples; ++k) {
            const std::string which = "sample " + std::to_string(k) + " of " + stroke_s;
            if (!_in.row(words, kRowFields, fields))
                return at("file ends before " + which);
            double v[7];
            std::string error = readRow(words, fields, v, which);
            if (!error.empty())
                return error;
            stroke.addStrokeSample(k, v[0], v[1], v[2], 0.0, v[3], v[4], v[5], v[6], {}, 0.0, true);
            ++_samplesRead;
        }
        return "";
    }

    // What is wrong with a stroke of `numSamples` samples after those read:
    // each stroke with samples costs about as much as a sample of its own,
    // so the set's limit counts both. A stroke without samples, which is
    // left out, counts as a sample too: it costs little, but a stream of
    // them would never end.
    std::string pastTheLimits(const std::string& stroke_s, int numSamples) const
    {
        auto has = [&] { return stroke_s + " has " + counted(numSamples, "sample"); };
        if (numSamples > _limits.strokeSamples)
            return at(has() + ", more than the " + std::to_string(_limits.strokeSamples) +
                      " a stroke of " + _limits.set + " may hold");
        const int strokesBefore = _strokesRead + _emptyStrokes;
        const long long before = static_cast<long long>(_samplesRead) + strokesBefore;
        if (numSamples + 1LL + before > _limits.size)
            return at(has() + ", which with the " + counted(_samplesRead, "sample") + " in " +
                      counted(strokesBefore, "stroke") + " before it are more than the " +
                      std::to_string(_limits.size) + " samples and strokes " + _limits.set +
                      " may hold");
        return "";
    }

    // "1 sample", "2 samples".
    static std::string counted(int count, const std::string& what)
    {
        return std::to_string(count) + ' ' + what + (count == 1 ? "" : "s");
    }

    lineTokens& _in;
    stylusStrokeLibrary* _library;
    const cynLimits& _limits;
    int _declaredStrokes = 0;
    int _samplesRead = 0;
    int _strokesRead = 0;  // with samples
    int _emptyStrokes = 0;
    bool _unreadRest = false;
};

}  // namespace

std::vector<std::string> cynReadReport::notes(const std::string& what, const std::string& path) const
{
    std::vector<std::string> lines;
    const std::string file = "The " + what + " file " + path;
    if (emptyStrokes > 0)
        lines.push_back(file + " holds " + std::to_string(emptyStrokes) +
                        " strokes without samples; they are left out");
    if (unreadRest)
        lines.push_back(file + " goes on after its last stroke (its stroke count is " +
                        std::to_string(declaredStrokes) + "): the rest of the file was not read");
    return lines;
}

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

cynReadReport FileLoader::readCynFile(stylusStrokeLibrary* library, const std::string& path,
                                      const cynLimits& limits) const
{
    cynReadReport report;
    // A directory opens as a stream on Linux but cannot be read.
    std::error_code ec;
    std::ifstream in;
    errno = 0;
    if (std::filesystem::is_directory(path, ec))
        report.openError = "it is a folder";
    else
        in.open(path);
    if (!in.is_open()) {
        if (report.openError.empty())
            report.openError = errno != 0 ? std::strerror(errno) : "the system gave no reason";
        return report;
    }
    // The size bounds what the counts may claim; a pipe has none.
    long long size = -1;
    if (std::filesystem::is_regular_file(path, ec)) {
        const auto bytes = std::filesystem::file_size(path, ec);
        if (!ec)
            size = static_cast<long long>(bytes);
    }
    return readCynStream(library, path, in, size, limits);
}

cynReadReport FileLoader::readCynStream(stylusStrokeLibrary* library, const std::string& path, std::istream& in,
                                        long long size, const cynLimits& limits) const
{
    cynReadReport report;
    report.opened = true;
    library->_name = baseName(path);
    // A stream takes an exception thrown while it reads (memory running out,
    // a read error of the system) for the end of what it can read: have it
    // passed on, so that neither is read as the file's end.
    in.exceptions(std::ios::badbit);
    try {
        std::string first, second;
        const textEnd firstEnd = readText(in, &first, '#');
        const bool firstMark = firstEnd == textEnd::delimiter;
        const textEnd secondEnd = firstMark ? readText(in, &second, '#') : textEnd::fileEnd;
        if (firstEnd == textEnd::tooLong || secondEnd == textEnd::tooLong) {
            report.error = "its header text is longer than " + std::to_string(FileLoader::kMaxTextBytes) +
                           " bytes, more than a stroke file may hold";
        } else if (firstMark && secondEnd == textEnd::delimiter) {
            library->_cynElement.headerTexts.push_back(first);
            library->_cynElement.headerTexts.push_back(second);
            // The line of the second '#'. The rest of it is dropped, but
            // read no further than a line may be long: a pipe may hold no
            // line end at all. Where lines end with CR alone, what follows
            // the mark on its line is the stroke part, or part of it (an LF
            // may come later, or never): it would be dropped unread.
            const int markLine = 1 + static_cast<int>(std::count(first.begin(), first.end(), '\n') +
                                                      std::count(second.begin(), second.end(), '\n'));
            std::string rest;
            const textEnd restEnd = readText(in, &rest, '\n');
            if (crLineEnd(rest)) {
                report.error = crLineEndsError(markLine);
            } else if (restEnd == textEnd::tooLong) {
                report.error = lineTooLongError(markLine);
            } else {
                const long long offset = in.good() ? static_cast<long long>(in.tellg()) : size;
                lineTokens tokens(in, markLine + 1, offset, size);
                cynReader reader(tokens, library, limits);
                report.error = reader.read();
                report.declaredStrokes = reader.declaredStrokes();
                report.samplesRead = reader.samplesRead();
                report.emptyStrokes = reader.emptyStrokes();
                report.unreadRest = reader.unreadRest();
            }
        } else if (!firstMark && std::all_of(first.begin(), first.end(), isBlank)) {
            report.error = "it is empty";
        } else {
            report.error = "header not closed by two '#' marks";
        }
    } catch (const std::ios_base::failure& e) {
        report.error = "it cannot be read: " + e.code().message();
    }
    library->_numOriginalStrokes = library->numStrokes();
    return report;
}

void FileLoader::loadStylusInputFromCynFile(stylusStrokeLibrary* library, std::string path) const
{
    const cynReadReport report = readCynFile(library, path);
    if (!report.opened) {
        std::cerr << "The library file " << path << " cannot be opened: " << report.openError
                  << std::endl;
        return;
    }
    std::cout << "# strokes : " << report.declaredStrokes;
    std::cout << "   # samples : " << report.samplesRead << std::endl;
    for (const std::string& note : report.notes("library", path))
        std::cerr << note << std::endl;
    if (!report.error.empty())
        std::cerr << "Malformed library file " << path << ": " << report.error << "; kept "
                  << library->numStrokes() << " strokes with " << report.samplesRead
                  << " samples read before it" << std::endl;
}

bool FileLoader::writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                               const stylusStrokeLibrary* query) const
{
    return writeSynthesisOutputToCynFile(library, query, gResultFolder);
}

namespace {

// The absolute path, with "." and ".." resolved as far as the folders exist
// (the result folder is given relative to the working directory).
std::string fullPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return path;  // no working directory to resolve it from
    const std::filesystem::path full = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : full.string();
}

}  // namespace

std::string FileLoader::resultFilePath(const stylusStrokeLibrary* query, const std::string& folder)
{
    return fullPath(folder + query->_name + ".cyn");
}

bool FileLoader::writeSynthesisOutputToCynFile(const stylusStrokeLibrary* library,
                                               const stylusStrokeLibrary* query,
                                               const std::string& folder, std::string* written) const
{
    const std::string path = resultFilePath(query, folder);
    std::ostringstream out;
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
    // Saved whole or not at all: a failed write leaves no partial file and
    // any earlier one as it was.
    ReplaceFailure failure;
    if (!replaceFileWith(path, out.str(), failure)) {
        const std::string why = " (" + failure.reason + "); the results are not saved";
        // A file that cannot be made for want of its folder: the folder is
        // what to mend.
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        const std::filesystem::file_status folder = std::filesystem::status(parent, ec);
        const bool missing = folder.type() == std::filesystem::file_type::not_found;
        const bool notFolder = std::filesystem::exists(folder) && !std::filesystem::is_directory(folder);
        if (failure.step == ReplaceFailure::Create && (missing || notFolder))
            std::cerr << "The results folder " << parent.string() << (missing ? " does not exist" : " is not a folder")
                      << "; the results are not saved to " << path << std::endl;
        else if (failure.step == ReplaceFailure::Create)
            std::cerr << "Cannot open the file " << path << " for write" << why << std::endl;
        else if (failure.step == ReplaceFailure::Write)
            std::cerr << "Writing the file " << path << " failed" << why << std::endl;
        else if (failure.step == ReplaceFailure::SyncFolder)
            std::cerr << "The file " << path << " is written, but its folder could not be flushed to the disk ("
                      << failure.reason << "): a crash now could undo the save" << std::endl;
        else
            std::cerr << "Cannot replace the file " << path << why << std::endl;
        return false;
    }
    if (written)
        *written = path;
    return true;
}
