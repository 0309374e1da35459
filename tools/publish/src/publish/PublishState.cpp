/*
 * Keeps the record of each published folder as JSON and reads it back. An index maps folders to
 * state files whose names are derived from the folder's path, and each state file holds a short
 * summary line followed by the details. Writing serialises the details first, because the summary
 * carries their digest. Reading goes the other way: it checks the summary's version and folder,
 * then the digest, and only then parses the details. A state file that fails a check gives no
 * result rather than a partial one, whereas the index merely drops its bad entries.
 */
#include "publish/PublishState.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <vector>

#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace {

// Written to the index and to each summary, and any other number makes the file read as if it held
// nothing. Raise it when the stored fields change, so that old records are not misread.
constexpr int kStateVersion = 3;
// Used for escaped source bytes and for state file names. hexValue accepts capitals only, so
// lower-case digits here would make escaped sources unreadable.
constexpr char kHex[] = "0123456789ABCDEF";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// [SECTION] Writing

void writeString(JsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    // The length is passed along so that a string holding a NUL is written whole.
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeStrings(JsonWriter& writer, const char* key, const std::vector<std::string>& values) {
    writer.Key(key);
    writer.StartArray();
    for (const std::string& value : values) {
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndArray();
}

// Source paths are file names as the file system gives them, which need not be UTF-8: in the state
// (JSON, so UTF-8) '%' and every byte outside a valid UTF-8 sequence is written as %XX.
std::string encodedSource(const std::string& source) {
    std::string encoded;
    encoded.reserve(source.size());
    for (size_t at = 0; at < source.size();) {
        // A '%' is treated like an invalid byte and escaped too, or decoding could not tell it
        // from an escape: "50%.png" becomes "50%25.png", and a stray byte FF becomes "%FF".
        const size_t length = source[at] == '%' ? 0 : utf8SequenceAt(source, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(source[at]);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
            ++at;
        } else {
            encoded.append(source, at, length);
            at += length;
        }
    }
    return encoded;
}

// Gives -1 for anything other than the capital digits that encodedSource writes.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reverses encodedSource, and gives nothing when a '%' is not followed by two hex digits.
std::optional<std::string> decodedSource(const std::string& encoded) {
    std::string source;
    source.reserve(encoded.size());
    for (size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            source += encoded[at];
            continue;
        }
        // Both digits have to lie inside the text: in "a%2" the '%' is at 1, and 1 + 2 is not
        // below the size 3, so the text is refused.
        const int high = at + 2 < encoded.size() ? hexValue(encoded[at + 1]) : -1;
        const int low = at + 2 < encoded.size() ? hexValue(encoded[at + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        source += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step covers the '%'.
        at += 2;
    }
    return source;
}

// The five values have no keys, so their order is the format: readFacts takes them by position.
void writeFacts(JsonWriter& writer, const FileFacts& facts) {
    writer.StartArray();
    writer.Uint64(facts.size);
    writer.Int64(facts.modified);
    writer.Int64(facts.changed);
    writer.Uint64(facts.device);
    writer.Uint64(facts.inode);
    writer.EndArray();
}

void writeLevel(JsonWriter& writer, const LevelFile& level) {
    writer.StartObject();
    writeString(writer, "path", level.path);
    writer.Key("width");
    writer.Int(level.width);
    writer.Key("height");
    writer.Int(level.height);
    writer.EndObject();
}

void writePicture(JsonWriter& writer, const PublishedPicture& picture) {
    writer.StartObject();
    // The source is the one string encoded here; the others are written as they stand and so have
    // to be valid UTF-8 already.
    writeString(writer, "source", encodedSource(picture.source));
    writer.Key("source_facts");
    writeFacts(writer, picture.sourceFacts);
    writeString(writer, "source_digest", hexOf(picture.sourceDigest));
    writeString(writer, "folder", picture.folder);
    writeString(writer, "id", picture.id);
    writeString(writer, "caption", picture.caption);
    // One of two words is stored, with everything but PNG as "jpeg"; readPicture mirrors this
    // choice.
    writeString(writer, "format", picture.format == PictureFormat::Png ? "png" : "jpeg");
    writer.Key("width");
    writer.Int(picture.width);
    writer.Key("height");
    writer.Int(picture.height);
    writer.Key("thumbnail");
    writeLevel(writer, picture.thumbnail);
    writer.Key("highlight");
    writeLevel(writer, picture.highlight);
    writer.Key("larger");
    writer.StartArray();
    for (const LevelFile& level : picture.larger) {
        writeLevel(writer, level);
    }
    writer.EndArray();
    writeString(writer, "pyramid", picture.pyramid);
    writeStrings(writer, "files", picture.files);
    writer.EndObject();
}

// The digest in the summary is taken over this exact text, so it has to reach the file unchanged,
// byte for byte. It carries no version of its own, as the summary in front of it has one.
std::string serialiseDetails(const FolderState& state) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("pictures");
    writer.StartArray();
    for (const PublishedPicture& picture : state.pictures) {
        writePicture(writer, picture);
    }
    writer.EndArray();
    writeStrings(writer, "files", state.files);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The plain writer adds no line breaks and escapes those inside strings, so the result is a single
// line, which reading only the first line of a state file depends on.
std::string serialiseSummary(const FolderSummary& summary) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("version");
    writer.Int(kStateVersion);
    writeString(writer, "folder", summary.folder);
    writeString(writer, "listing", summary.listing);
    writeString(writer, "context", summary.context);
    writeString(writer, "screens", summary.screens);
    writer.Key("pictures");
    writer.Uint64(summary.pictures);
    writer.Key("complete");
    writer.Bool(summary.complete);
    writer.Key("outputs");
    writer.StartArray();
    for (const RecordedFolder& folder : summary.outputs) {
        writer.StartObject();
        writeString(writer, "path", folder.path);
        writer.Key("facts");
        writeFacts(writer, folder.facts);
        writer.EndObject();
    }
    writer.EndArray();
    writeString(writer, "details", hexOf(summary.detailsDigest));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// [SECTION] Reading

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    // RapidJSON's FindMember requires an object, so anything else is answered here with null.
    // Readers can therefore pass on a nested value of the wrong type and have it refused.
    if (!object.IsObject()) {
        return nullptr;
    }
    auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// `out` is changed only when the member exists and is a string.
bool readString(const rapidjson::Value& object, const char* key, std::string& out) {
    const rapidjson::Value* value = member(object, key);
    if (value == nullptr || !value->IsString()) {
        return false;
    }
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool readInt(const rapidjson::Value& object, const char* key, int& out) {
    const rapidjson::Value* value = member(object, key);
    if (value == nullptr || !value->IsInt()) {
        return false;
    }
    out = value->GetInt();
    return true;
}

// Reads a 64-bit value kept as text, such as a digest. After a failure `out` may be zero or hold
// part of the digits, so the caller has to drop it.
bool readHex(const rapidjson::Value& object, const char* key, std::uint64_t& out) {
    std::string text;
    // Exactly 16 digits fill 64 bits, so the sum below cannot overflow and a shortened value is
    // refused.
    if (!readString(object, key, text) || text.size() != 16) {
        return false;
    }
    out = 0;
    for (char c : text) {
        // Lower-case digits here, unlike the capitals in escaped sources and state file names.
        const int digit = c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return false;
        }
        // Each digit shifts the earlier ones up by four bits: "2a" at the end adds 2 * 16 + 10 =
        // 42.
        out = out * 16 + static_cast<std::uint64_t>(digit);
    }
    return true;
}

bool readFacts(const rapidjson::Value* value, FileFacts& facts) {
    // The type and the size are tested before any element is touched, since indexing requires an
    // array with that many elements.
    if (value == nullptr || !value->IsArray() || value->Size() != 5 || !(*value)[0].IsUint64() ||
        !(*value)[1].IsInt64() || !(*value)[2].IsInt64() || !(*value)[3].IsUint64() ||
        !(*value)[4].IsUint64()) {
        return false;
    }
    facts = {(*value)[0].GetUint64(), (*value)[1].GetInt64(), (*value)[2].GetInt64(), (*value)[3].GetUint64(),
             (*value)[4].GetUint64()};
    return true;
}

// A site path from the state is used to remove files: only plain paths inside the folder count.
bool readSitePath(const rapidjson::Value& object, const char* key, std::string& out) {
    // A refused path may still be left in `out`; the result decides whether it can be used.
    return readString(object, key, out) && OutputFolder::isPlainPath(out);
}

bool readSitePaths(const rapidjson::Value* values, std::vector<std::string>& out) {
    if (values == nullptr || !values->IsArray()) {
        return false;
    }
    for (const rapidjson::Value& value : values->GetArray()) {
        if (!value.IsString() || !OutputFolder::isPlainPath(value.GetString())) {
            return false;
        }
        out.emplace_back(value.GetString(), value.GetStringLength());
    }
    return true;
}

// Takes a null pointer as a failure, so that the result of a member lookup can be passed in
// directly.
bool readLevel(const rapidjson::Value* value, LevelFile& level) {
    return value != nullptr && readSitePath(*value, "path", level.path) &&
           readInt(*value, "width", level.width) && readInt(*value, "height", level.height);
}

// Fills the picture as it goes, so after a failure it may be half filled and has to be thrown
// away, as readFolderState does.
bool readPicture(const rapidjson::Value& value, PublishedPicture& picture) {
    std::string format;
    std::string source;
    const rapidjson::Value* larger = member(value, "larger");
    // The order matters for "larger": its null test comes before the test for an array. The
    // pyramid path may be empty, but one that is given has to be a plain path like the others.
    if (!readString(value, "source", source) ||
        !readFacts(member(value, "source_facts"), picture.sourceFacts) ||
        !readHex(value, "source_digest", picture.sourceDigest) ||
        !readString(value, "folder", picture.folder) || !readString(value, "id", picture.id) ||
        !readString(value, "caption", picture.caption) || !readString(value, "format", format) ||
        !readInt(value, "width", picture.width) || !readInt(value, "height", picture.height) ||
        !readLevel(member(value, "thumbnail"), picture.thumbnail) ||
        !readLevel(member(value, "highlight"), picture.highlight) || larger == nullptr ||
        !larger->IsArray() || !readSitePaths(member(value, "files"), picture.files) ||
        !readString(value, "pyramid", picture.pyramid) ||
        (!picture.pyramid.empty() && !OutputFolder::isPlainPath(picture.pyramid))) {
        return false;
    }
    std::optional<std::string> decoded = decodedSource(source);
    if (!decoded) {
        return false;
    }
    picture.source = std::move(*decoded);
    picture.format = format == "png" ? PictureFormat::Png : PictureFormat::Jpeg;
    // The levels keep the order in which they were written.
    for (const rapidjson::Value& level : larger->GetArray()) {
        LevelFile file;
        if (!readLevel(&level, file)) {
            return false;
        }
        picture.larger.push_back(std::move(file));
    }
    return true;
}

// Success means that the top value is an object, so callers can look up members at once. The
// length is passed because a view need not end in a NUL.
std::optional<rapidjson::Document> parsed(std::string_view text) {
    rapidjson::Document document;
    // Iteratively: the depth of a damaged file's nesting must not become the depth of the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    return document;
}

std::optional<rapidjson::Document> parsedVersioned(std::string_view text) {
    std::optional<rapidjson::Document> document = parsed(text);
    int version = 0;
    // A missing version, or one that is not an integer, counts as a mismatch.
    if (!document || !readInt(*document, "version", version) || version != kStateVersion) {
        return std::nullopt;
    }
    return document;
}

// Besides checking the fields, compares the stored folder with the one asked for. State files are
// named by a hash, so two folders could share a name, and this keeps one from taking the other's
// record.
std::optional<FolderSummary> summaryFrom(std::string_view line, const std::string& siteFolder) {
    std::optional<rapidjson::Document> document = parsedVersioned(line);
    FolderSummary summary;
    // The lookups give null when parsing failed, and the condition below tests the document first,
    // so an empty one is not dereferenced.
    const rapidjson::Value* pictures = document ? member(*document, "pictures") : nullptr;
    const rapidjson::Value* complete = document ? member(*document, "complete") : nullptr;
    const rapidjson::Value* outputs = document ? member(*document, "outputs") : nullptr;
    if (!document || !readString(*document, "folder", summary.folder) || summary.folder != siteFolder ||
        !readString(*document, "listing", summary.listing) ||
        !readString(*document, "context", summary.context) ||
        !readString(*document, "screens", summary.screens) || pictures == nullptr || !pictures->IsUint64() ||
        complete == nullptr || !complete->IsBool() || outputs == nullptr || !outputs->IsArray() ||
        !readHex(*document, "details", summary.detailsDigest)) {
        return std::nullopt;
    }
    summary.pictures = pictures->GetUint64();
    summary.complete = complete->GetBool();
    // One bad entry discards the whole summary, because a shorter list would look like a complete
    // one.
    for (const rapidjson::Value& output : outputs->GetArray()) {
        RecordedFolder folder;
        if (!readString(output, "path", folder.path) || !readFacts(member(output, "facts"), folder.facts)) {
            return std::nullopt;
        }
        summary.outputs.push_back(std::move(folder));
    }
    return summary;
}

// A folder's state file is one JSON object over two lines, its summary on the first, so that the
// summary is read without the rest: {"summary":{...},
// "details":{...}}
constexpr std::string_view kSummaryStart = "{\"summary\":";
// The comma ends the first line and the brace below closes the outer object, so the two lines
// together are one valid JSON document.
constexpr std::string_view kSummaryEnd = ",";
constexpr std::string_view kDetailsStart = "\"details\":";
constexpr std::string_view kDetailsEnd = "}";

// `text` without `start` and `end`, when it has them.
std::optional<std::string_view> between(std::string_view text, std::string_view start, std::string_view end) {
    // The size is tested first so that start and end cannot overlap and the subtraction below
    // cannot wrap. The 14 characters {"summary":{}, lose 11 in front and 1 behind, leaving {}. The
    // result points into `text`, which has to outlive it.
    if (text.size() < start.size() + end.size() || text.substr(0, start.size()) != start ||
        text.substr(text.size() - end.size()) != end) {
        return std::nullopt;
    }
    return text.substr(start.size(), text.size() - start.size() - end.size());
}

}  // namespace

// The name depends on the folder's path alone, so any run finds the file again, and characters of
// the path do not end up in it. Changing the digest or the digits would leave existing state files
// unfound.
std::string folderStateFile(const std::string& siteFolder) {
    const std::uint64_t hash = textDigest(siteFolder);
    std::string name = std::string(kFolderStates) + "/";
    // Takes four bits at a time from the top, which keeps leading zeros: a hash of 0x2A gives
    // fourteen zeros and then 2A.
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += kHex[(hash >> shift) & 0x0F];
    }
    return name + ".json";
}

std::string serialiseIndex(const std::set<std::string>& siteFolders) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("version");
    writer.Int(kStateVersion);
    writer.Key("folders");
    writer.StartArray();
    // A set is walked in sorted order, so the same folders give the same bytes whatever order they
    // were found in.
    for (const std::string& siteFolder : siteFolders) {
        writer.StartObject();
        writeString(writer, "folder", siteFolder);
        writeString(writer, "state", folderStateFile(siteFolder));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

StateIndex readIndex(const OutputFolder& output) {
    StateIndex index;
    // The raw text is kept even when it cannot be parsed or has another version; the list of state
    // files then stays empty.
    index.text = output.read(kStateFile);
    std::optional<rapidjson::Document> document;
    if (index.text) {
        document = parsedVersioned(*index.text);
    }
    const rapidjson::Value* folders = document ? member(*document, "folders") : nullptr;
    if (folders == nullptr || !folders->IsArray()) {
        return index;
    }
    for (const rapidjson::Value& entry : folders->GetArray()) {
        std::string siteFolder;
        std::string file;
        // An entry counts only when its file is the name derived from its folder, so an altered
        // index cannot point at some other file. Entries that fail are left out and the rest are
        // kept.
        if (readString(entry, "folder", siteFolder) && readString(entry, "state", file) &&
            file == folderStateFile(siteFolder)) {
            index.stateFiles[siteFolder] = file;
        }
    }
    return index;
}

std::string serialiseFolderState(const FolderState& state) {
    const std::string details = serialiseDetails(state);
    // Works on a copy: the digest is computed here, whatever the caller's summary holds, and the
    // caller's state is left as it was.
    FolderSummary summary = state.summary;
    summary.detailsDigest = textDigest(details);
    return std::string(kSummaryStart) + serialiseSummary(summary) + std::string(kSummaryEnd) + "\n" +
           std::string(kDetailsStart) + details + std::string(kDetailsEnd);
}

// Reads just the first line, so it stays cheap for a folder with many pictures. The details are
// not looked at, so a summary returned here does not show that they are intact; readFolderState
// checks that.
std::optional<FolderSummary> readFolderSummary(const OutputFolder& output, const std::string& siteFolder) {
    const std::optional<std::string> line = output.readFirstLine(folderStateFile(siteFolder));
    const std::optional<std::string_view> summary =
        line ? between(*line, kSummaryStart, kSummaryEnd) : std::nullopt;
    return summary ? summaryFrom(*summary, siteFolder) : std::nullopt;
}

// Reads the whole record, with nothing returned if any part of it fails. `text` may be null.
std::optional<FolderState> readFolderState(const OutputFolder& output, const std::string& siteFolder,
                                           std::string* text) {
    const std::optional<std::string> read = output.read(folderStateFile(siteFolder));
    if (!read) {
        return std::nullopt;
    }
    // The first newline is the separator, since the JSON in front of it holds line breaks only in
    // escaped form.
    const size_t newline = read->find('\n');
    if (newline == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::string_view> summaryText =
        between(std::string_view(*read).substr(0, newline), kSummaryStart, kSummaryEnd);
    const std::optional<std::string_view> details =
        between(std::string_view(*read).substr(newline + 1), kDetailsStart, kDetailsEnd);
    FolderState state;
    std::optional<FolderSummary> summary = summaryText ? summaryFrom(*summaryText, siteFolder) : std::nullopt;
    // The digest ties the two lines together: details cut short or altered after the summary was
    // written no longer match. It is compared before the details are parsed.
    if (!summary || !details || textDigest(*details) != summary->detailsDigest) {
        return std::nullopt;
    }
    state.summary = std::move(*summary);
    std::optional<rapidjson::Document> document = parsed(*details);
    const rapidjson::Value* pictures = document ? member(*document, "pictures") : nullptr;
    // The files are looked up only when `pictures` is set, which also means that the document
    // parsed.
    if (pictures == nullptr || !pictures->IsArray() ||
        !readSitePaths(member(*document, "files"), state.files)) {
        return std::nullopt;
    }
    for (const rapidjson::Value& value : pictures->GetArray()) {
        PublishedPicture picture;
        // A picture recorded under another folder makes the whole record unusable, not just that
        // entry.
        if (!readPicture(value, picture) || picture.folder != siteFolder) {
            return std::nullopt;
        }
        state.pictures.push_back(std::move(picture));
    }
    // Handed over only after every check has passed; on a failure the caller's string stays
    // untouched.
    if (text != nullptr) {
        *text = *read;
    }
    return state;
}

}  // namespace velnorzui::publish
