#include "publish/PublishState.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <vector>

#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace {

constexpr int kStateVersion = 2;
constexpr const char* kFolderStates = ".velnorzui-publish/folders/";
constexpr char kHex[] = "0123456789ABCDEF";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeString(JsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeStrings(JsonWriter& writer, const char* key, const std::vector<const std::string*>& values) {
    writer.Key(key);
    writer.StartArray();
    for (const std::string* value : values) {
        writer.String(value->c_str(), static_cast<rapidjson::SizeType>(value->size()));
    }
    writer.EndArray();
}

// Source paths are file names as the file system gives them, which need not be UTF-8: in the state
// (JSON, so UTF-8) '%' and every byte outside a valid UTF-8 sequence is written as %XX.
std::string encodedSource(const std::string& source) {
    std::string encoded;
    encoded.reserve(source.size());
    for (size_t at = 0; at < source.size();) {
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

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::optional<std::string> decodedSource(const std::string& encoded) {
    std::string source;
    source.reserve(encoded.size());
    for (size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            source += encoded[at];
            continue;
        }
        const int high = at + 2 < encoded.size() ? hexValue(encoded[at + 1]) : -1;
        const int low = at + 2 < encoded.size() ? hexValue(encoded[at + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        source += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return source;
}

// The name of a site folder's state file: a hash of the folder's path, which the file itself
// repeats (so a mix-up is caught on reading, and only costs that folder's state).
std::string folderStateFile(const std::string& siteFolder) {
    const std::uint64_t hash = textDigest(siteFolder);
    std::string name = kFolderStates;
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += kHex[(hash >> shift) & 0x0F];
    }
    return name + ".json";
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
    writeString(writer, "source", encodedSource(picture.source));
    writer.Key("source_size");
    writer.Uint64(picture.sourceSize);
    writer.Key("source_modified");
    writer.Int64(picture.sourceModified);
    writeString(writer, "folder", picture.folder);
    writeString(writer, "id", picture.id);
    writeString(writer, "caption", picture.caption);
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
    writer.Key("files");
    writer.StartArray();
    for (const std::string& file : picture.files) {
        writer.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
    }
    writer.EndArray();
    writer.EndObject();
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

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

// A site path from the state is used to remove files: only plain paths inside the folder count.
bool readSitePath(const rapidjson::Value& object, const char* key, std::string& out) {
    return readString(object, key, out) && OutputFolder::isPlainPath(out);
}

bool readLevel(const rapidjson::Value& value, LevelFile& level) {
    return readSitePath(value, "path", level.path) && readInt(value, "width", level.width) &&
           readInt(value, "height", level.height);
}

bool readPicture(const rapidjson::Value& value, PublishedPicture& picture) {
    std::string format;
    const rapidjson::Value* size = member(value, "source_size");
    const rapidjson::Value* modified = member(value, "source_modified");
    const rapidjson::Value* larger = member(value, "larger");
    const rapidjson::Value* files = member(value, "files");
    std::string source;
    if (!readString(value, "source", source) || size == nullptr || !size->IsUint64() || modified == nullptr ||
        !modified->IsInt64() || !readString(value, "folder", picture.folder) ||
        !readString(value, "id", picture.id) || !readString(value, "caption", picture.caption) ||
        !readString(value, "format", format) || !readInt(value, "width", picture.width) ||
        !readInt(value, "height", picture.height) ||
        !readLevel(*member(value, "thumbnail"), picture.thumbnail) ||
        !readLevel(*member(value, "highlight"), picture.highlight) || larger == nullptr ||
        !larger->IsArray() || files == nullptr || !files->IsArray() ||
        !readString(value, "pyramid", picture.pyramid) ||
        (!picture.pyramid.empty() && !OutputFolder::isPlainPath(picture.pyramid))) {
        return false;
    }
    std::optional<std::string> decoded = decodedSource(source);
    if (!decoded) {
        return false;
    }
    picture.source = std::move(*decoded);
    picture.sourceSize = size->GetUint64();
    picture.sourceModified = modified->GetInt64();
    picture.format = format == "png" ? PictureFormat::Png : PictureFormat::Jpeg;
    for (const rapidjson::Value& level : larger->GetArray()) {
        LevelFile file;
        if (!readLevel(level, file)) {
            return false;
        }
        picture.larger.push_back(std::move(file));
    }
    for (const rapidjson::Value& file : files->GetArray()) {
        if (!file.IsString() || !OutputFolder::isPlainPath(file.GetString())) {
            return false;
        }
        picture.files.emplace_back(file.GetString(), file.GetStringLength());
    }
    return true;
}

// What one site folder's state file holds.
struct FolderRecord {
    std::vector<const PublishedPicture*> pictures;
    std::vector<const std::string*> files;
};

std::string serialiseFolder(const std::string& siteFolder, const FolderRecord& record,
                            const std::string& screenFingerprint) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("version");
    writer.Int(kStateVersion);
    writeString(writer, "folder", siteFolder);
    if (!screenFingerprint.empty()) {
        writeString(writer, "screens", screenFingerprint);
    }
    writer.Key("pictures");
    writer.StartArray();
    for (const PublishedPicture* picture : record.pictures) {
        writePicture(writer, *picture);
    }
    writer.EndArray();
    writeStrings(writer, "files", record.files);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<rapidjson::Document> parsedVersioned(const std::string& text) {
    rapidjson::Document document;
    // Iteratively: the depth of a damaged file's nesting must not become the depth of the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    int version = 0;
    if (document.HasParseError() || !readInt(document, "version", version) || version != kStateVersion) {
        return std::nullopt;
    }
    return document;
}

// Adds one folder's state file to `state`; false (and nothing added) when it is damaged or
// belongs to another folder.
bool readFolder(const std::string& text, const std::string& siteFolder, PublishState& state) {
    std::optional<rapidjson::Document> document = parsedVersioned(text);
    std::string folder;
    if (!document || !readString(*document, "folder", folder) || folder != siteFolder) {
        return false;
    }
    const rapidjson::Value* pictures = member(*document, "pictures");
    const rapidjson::Value* files = member(*document, "files");
    if (pictures == nullptr || !pictures->IsArray() || files == nullptr || !files->IsArray()) {
        return false;
    }
    std::vector<PublishedPicture> read;
    for (const rapidjson::Value& value : pictures->GetArray()) {
        PublishedPicture picture;
        if (!value.IsObject() || member(value, "thumbnail") == nullptr ||
            member(value, "highlight") == nullptr || !readPicture(value, picture)) {
            return false;
        }
        read.push_back(std::move(picture));
    }
    std::vector<std::string> readFiles;
    for (const rapidjson::Value& file : files->GetArray()) {
        if (!file.IsString() || !OutputFolder::isPlainPath(file.GetString())) {
            return false;
        }
        readFiles.emplace_back(file.GetString(), file.GetStringLength());
    }
    std::string fingerprint;
    if (readString(*document, "screens", fingerprint)) {
        state.screenFingerprints[siteFolder] = std::move(fingerprint);
    }
    for (PublishedPicture& picture : read) {
        const std::string source = picture.source;
        state.pictures[source] = std::move(picture);
    }
    for (std::string& file : readFiles) {
        state.files[std::move(file)] = siteFolder;
    }
    return true;
}

}  // namespace

std::uint64_t textDigest(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

std::map<std::string, std::string> serialiseState(const PublishState& state) {
    std::map<std::string, FolderRecord> folders;
    for (const auto& [source, picture] : state.pictures) {
        folders[picture.folder].pictures.push_back(&picture);
    }
    for (const auto& [file, folder] : state.files) {
        folders[folder].files.push_back(&file);
    }
    std::map<std::string, std::string> stateFiles;
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("version");
    writer.Int(kStateVersion);
    writer.Key("folders");
    writer.StartArray();
    for (const auto& [siteFolder, record] : folders) {
        const std::string file = folderStateFile(siteFolder);
        writer.StartObject();
        writeString(writer, "folder", siteFolder);
        writeString(writer, "state", file);
        writer.EndObject();
        const auto fingerprint = state.screenFingerprints.find(siteFolder);
        stateFiles[file] = serialiseFolder(
            siteFolder, record,
            fingerprint == state.screenFingerprints.end() ? std::string() : fingerprint->second);
    }
    writer.EndArray();
    writer.EndObject();
    stateFiles[kStateFile] = std::string(buffer.GetString(), buffer.GetSize());
    return stateFiles;
}

PublishState readState(const OutputFolder& output) {
    PublishState state;
    const std::optional<std::string> index = output.read(kStateFile);
    std::optional<rapidjson::Document> document;
    if (index) {
        document = parsedVersioned(*index);
        state.stateDigests[kStateFile] = textDigest(*index);
    }
    const rapidjson::Value* folders = document ? member(*document, "folders") : nullptr;
    if (folders == nullptr || !folders->IsArray()) {
        return state;
    }
    for (const rapidjson::Value& entry : folders->GetArray()) {
        std::string siteFolder;
        std::string file;
        if (!readString(entry, "folder", siteFolder) || !readString(entry, "state", file) ||
            file != folderStateFile(siteFolder)) {
            continue;
        }
        state.stateFiles.insert(file);
        if (const std::optional<std::string> text = output.read(file)) {
            if (readFolder(*text, siteFolder, state)) {
                state.stateDigests[file] = textDigest(*text);
            }
        }
    }
    return state;
}

}  // namespace velnorzui::publish
