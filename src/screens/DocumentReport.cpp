#include "screens/DocumentReport.h"

#include <algorithm>
#include <cstdint>

#include "rapidjson/reader.h"
#include "rapidjson/stream.h"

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

// Records where each value and member name begins, in the order the parser meets them. A
// callback comes when its token has been read; the token began at the first character after the
// previous token that is neither white space nor a separator.
class StartRecorder {
  public:
    StartRecorder(const char* text, const rapidjson::StringStream& stream) : _text(text), _stream(stream) {}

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
    bool start() {
        std::size_t offset = _previousEnd;
        while (_text[offset] == ' ' || _text[offset] == '\t' || _text[offset] == '\n' ||
               _text[offset] == '\r' || _text[offset] == ',' || _text[offset] == ':') {
            ++offset;
        }
        starts.push_back(offset);
        return end();
    }
    bool end() {
        _previousEnd = _stream.Tell();
        return true;
    }

    const char* _text;
    const rapidjson::StringStream& _stream;
    std::size_t _previousEnd = 0;
};

// Pairs values with recorded starts in the parser's order: a value, then for an object each
// member name followed by its value, for an array each element.
void pairStarts(const rapidjson::Value& value, const std::vector<std::size_t>& starts, std::size_t& next,
                std::unordered_map<const rapidjson::Value*, std::size_t>& offsets) {
    if (next >= starts.size()) {
        return;
    }
    offsets.emplace(&value, starts[next++]);
    if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            if (next < starts.size()) {
                offsets.emplace(&member.name, starts[next++]);
            }
            pairStarts(member.value, starts, next, offsets);
        }
    } else if (value.IsArray()) {
        for (const rapidjson::Value& element : value.GetArray()) {
            pairStarts(element, starts, next, offsets);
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
    rapidjson::StringStream stream(text);
    StartRecorder recorder(text, stream);
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseIterativeFlag>(stream, recorder).IsError()) {
        return;
    }
    std::size_t next = 0;
    pairStarts(root, recorder.starts, next, _offsets);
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

void DocumentReport::skippedAt(DocumentPosition position, std::string message) {
    _findings.push_back({position, std::move(message)});
}

void DocumentReport::failedToParse(DocumentPosition position, std::string message) {
    _parseFailed = true;
    skippedAt(position, "the document does not parse: " + message);
}

}  // namespace velnorzui
