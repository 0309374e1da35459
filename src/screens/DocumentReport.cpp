#include "screens/DocumentReport.h"

#include <algorithm>
#include <cstdint>

#include "rapidjson/reader.h"

namespace velnorzui {

namespace {

std::vector<std::size_t> lineStartsOf(const char* text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t offset = 0; text != nullptr && text[offset] != '\0'; ++offset) {
        if (text[offset] == '\n') {
            starts.push_back(offset + 1);
        }
    }
    return starts;
}

// The text as the parser reads it, one character at a time. The library's own string stream lets
// the parser work on a copy of its position while it reads a string or a number, so its position
// during those callbacks lags behind; this one is always where the parser is.
class PositionStream {
  public:
    using Ch = char;
    explicit PositionStream(const char* text) : _begin(text), _current(text) {}
    Ch Peek() const { return *_current; }
    Ch Take() { return *_current++; }
    std::size_t Tell() const { return static_cast<std::size_t>(_current - _begin); }
    // Never written to: the parser only writes to streams when parsing in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

  private:
    const char* _begin;
    const char* _current;
};

// Records where each value and member name begins, in the order the parser meets them. A value
// begins at the first character after the previous token that is neither white space nor a
// separator. Scalars and names are reported once read; brackets may be reported before the parser
// takes them, so their end is found in the text.
class StartRecorder {
  public:
    StartRecorder(const char* text, const PositionStream& stream) : _text(text), _stream(stream) {}

    bool Null() { return start(); }
    bool Bool(bool) { return start(); }
    bool Int(int) { return start(); }
    bool Uint(unsigned) { return start(); }
    bool Int64(std::int64_t) { return start(); }
    bool Uint64(std::uint64_t) { return start(); }
    bool Double(double) { return start(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return start(); }
    bool String(const char*, rapidjson::SizeType, bool) { return start(); }
    bool StartObject() { return start(); }
    bool Key(const char*, rapidjson::SizeType, bool) { return start(); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    std::vector<std::size_t> starts;

  private:
    std::size_t skipSeparators(std::size_t offset) const {
        while (_text[offset] == ' ' || _text[offset] == '\t' || _text[offset] == '\n' ||
               _text[offset] == '\r' || _text[offset] == ',' || _text[offset] == ':') {
            ++offset;
        }
        return offset;
    }
    bool start() {
        const std::size_t offset = skipSeparators(_previousEnd);
        starts.push_back(offset);
        const bool bracket = _text[offset] == '{' || _text[offset] == '[';
        _previousEnd = bracket ? offset + 1 : _stream.Tell();
        return true;
    }
    bool end() {
        const std::size_t offset = skipSeparators(_previousEnd);
        const bool bracket = _text[offset] == '}' || _text[offset] == ']';
        _previousEnd = bracket ? offset + 1 : _stream.Tell();
        return true;
    }

    const char* _text;
    const PositionStream& _stream;
    std::size_t _previousEnd = 0;
};

// Pairs values with recorded starts in the parser's order: a value, then for an object each
// member name followed by its value, for an array each element. Documents come from anybody and
// may nest a million levels deep, so the walk keeps its own stack of containers being read.
void pairStarts(const rapidjson::Value& root, const std::vector<std::size_t>& starts,
                std::unordered_map<const rapidjson::Value*, std::size_t>& offsets) {
    struct Open {
        const rapidjson::Value* container;
        rapidjson::SizeType nextChild;
    };
    std::size_t next = 0;
    std::vector<Open> open;
    const auto visit = [&](const rapidjson::Value& value) {
        offsets.emplace(&value, starts[next++]);
        if (value.IsObject() || value.IsArray()) {
            open.push_back({&value, 0});
        }
    };
    if (starts.empty()) {
        return;
    }
    visit(root);
    while (!open.empty() && next < starts.size()) {
        Open& top = open.back();
        const rapidjson::Value& container = *top.container;
        if (container.IsObject()) {
            if (top.nextChild == container.MemberCount()) {
                open.pop_back();
                continue;
            }
            const auto member = container.MemberBegin() + top.nextChild++;
            offsets.emplace(&member->name, starts[next++]);
            if (next < starts.size()) {
                visit(member->value);
            }
        } else {
            if (top.nextChild == container.Size()) {
                open.pop_back();
                continue;
            }
            visit(container[top.nextChild++]);
        }
    }
}

}  // namespace

DocumentPositions::DocumentPositions(const char* text) : _lineStarts(lineStartsOf(text)) {}

DocumentPositions::DocumentPositions(const char* text, const rapidjson::Value& root)
    : _lineStarts(lineStartsOf(text)) {
    if (text == nullptr || root.IsNull()) {
        return;
    }
    PositionStream stream(text);
    StartRecorder recorder(text, stream);
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseIterativeFlag>(stream, recorder).IsError()) {
        return;
    }
    pairStarts(root, recorder.starts, _offsets);
}

DocumentPosition DocumentPositions::of(const rapidjson::Value* value) const {
    const auto found = _offsets.find(value);
    return found != _offsets.end() ? atOffset(found->second) : DocumentPosition{};
}

DocumentPosition DocumentPositions::atOffset(std::size_t offset) const {
    if (_lineStarts.empty()) {
        return {};
    }
    const auto after = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), offset);
    const auto line = static_cast<std::size_t>(after - _lineStarts.begin());
    return {line, offset - *(after - 1) + 1};
}

void DocumentReport::skipped(const rapidjson::Value* where, std::string message) {
    skippedAt(where != nullptr ? _positions.of(where) : _positions.atOffset(0), std::move(message));
}

void DocumentReport::linked(ScreenLink link, const rapidjson::Value* where) {
    _links.push_back({std::move(link), _positions.of(where)});
}

void DocumentReport::pictured(std::string url, const rapidjson::Value* where) {
    _pictures.push_back({{std::move(url), true}, _positions.of(where)});
}

void DocumentReport::skippedAt(DocumentPosition position, std::string message) {
    _findings.push_back({position, std::move(message)});
}

void DocumentReport::failedToParse(DocumentPosition position, std::string message) {
    _parseFailed = true;
    skippedAt(position, "the document does not parse: " + message);
}

}  // namespace velnorzui
