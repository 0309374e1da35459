#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "rapidjson/document.h"

namespace velnorzui {

// Where something begins in a document's text: 1-based line and column (columns count bytes).
// Line 0 means the place is not known.
struct DocumentPosition {
    std::size_t line = 0;
    std::size_t column = 0;
};

// One thing the reading of a document skipped or changed, and why.
struct DocumentFinding {
    DocumentPosition position;
    std::string message;
};

// A screen a document links to, as the builder resolved it: a resource name in the data folder
// ("data/...") or, when `remote`, a URL.
struct ScreenLink {
    std::string location;
    bool remote = false;
};

// Where each value of a parsed document begins in its text. The document model keeps no
// positions, so a second, event-by-event pass over the same text records where every value and
// every member name starts, and pairs them with the document's values in document order.
// A screen or picture a document names, and where in the text it is named.
struct NamedLink {
    ScreenLink link;
    DocumentPosition position;
};

class DocumentPositions {
  public:
    DocumentPositions() = default;
    // `text` must be the text `root` was parsed from, unchanged; it is not kept.
    DocumentPositions(const char* text, const rapidjson::Value& root);
    // Lines and columns only, for a text that did not parse.
    explicit DocumentPositions(const char* text);

    // The start of `value` (a value or member name of the indexed document); unknown for others.
    DocumentPosition of(const rapidjson::Value* value) const;
    DocumentPosition atOffset(std::size_t offset) const;

  private:
    std::vector<std::size_t> _lineStarts;
    std::unordered_map<const rapidjson::Value*, std::size_t> _offsets;
};

// What the reading of one document skipped, collected for whoever asked (the document checker);
// the program itself builds without a report and stays quiet. Findings keep the order in which
// the builder made them, which follows the document's keys in the order the builder reads them.
class DocumentReport {
  public:
    void setPositions(DocumentPositions positions) { _positions = std::move(positions); }

    // Records a finding at the start of `where` (null: the document as a whole).
    void skipped(const rapidjson::Value* where, std::string message);
    void skippedAt(DocumentPosition position, std::string message);
    // A screen the document links to, named at `where`.
    void linked(ScreenLink link, const rapidjson::Value* where);
    // A picture on a server the document shows, named at `where`.
    void pictured(std::string url, const rapidjson::Value* where);
    // The text did not parse, so nothing was read from it.
    void failedToParse(DocumentPosition position, std::string message);

    bool parsed() const { return !_parseFailed; }

    const std::vector<DocumentFinding>& findings() const { return _findings; }
    const std::vector<NamedLink>& screenLinks() const { return _links; }
    const std::vector<NamedLink>& remotePictures() const { return _pictures; }

  private:
    DocumentPositions _positions;
    std::vector<DocumentFinding> _findings;
    std::vector<NamedLink> _links;
    std::vector<NamedLink> _pictures;
    bool _parseFailed = false;
};

}  // namespace velnorzui
