#include "publish/PublishState.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "publish/OutputFolder.h"

namespace velnorzui::publish {

namespace {

constexpr int kStateVersion = 1;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeString(JsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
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
    const rapidjson::Value* tiled = member(value, "tiled");
    if (!readString(value, "source", picture.source) || size == nullptr || !size->IsUint64() ||
        modified == nullptr || !modified->IsInt64() || !readString(value, "folder", picture.folder) ||
        !readString(value, "id", picture.id) || !readString(value, "caption", picture.caption) ||
        !readString(value, "format", format) || !readInt(value, "width", picture.width) ||
        !readInt(value, "height", picture.height) ||
        !readLevel(*member(value, "thumbnail"), picture.thumbnail) ||
        !readLevel(*member(value, "highlight"), picture.highlight) || larger == nullptr ||
        !larger->IsArray() || files == nullptr || !files->IsArray() || tiled == nullptr || !tiled->IsBool()) {
        return false;
    }
    picture.sourceSize = size->GetUint64();
    picture.sourceModified = modified->GetInt64();
    picture.format = format == "png" ? PictureFormat::Png : PictureFormat::Jpeg;
    picture.tiled = tiled->GetBool();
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

}  // namespace

std::string serialiseState(const PublishState& state) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("version");
    writer.Int(kStateVersion);
    writer.Key("pictures");
    writer.StartArray();
    for (const auto& [source, picture] : state.pictures) {
        writer.StartObject();
        writeString(writer, "source", picture.source);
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
        writer.Key("tiled");
        writer.Bool(picture.tiled);
        writer.Key("files");
        writer.StartArray();
        for (const std::string& file : picture.files) {
            writer.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("files");
    writer.StartArray();
    for (const std::string& file : state.files) {
        writer.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<PublishState> parseState(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    int version = 0;
    if (document.HasParseError() || !readInt(document, "version", version) || version != kStateVersion) {
        return std::nullopt;
    }
    const rapidjson::Value* pictures = member(document, "pictures");
    const rapidjson::Value* files = member(document, "files");
    if (pictures == nullptr || !pictures->IsArray() || files == nullptr || !files->IsArray()) {
        return std::nullopt;
    }
    PublishState state;
    for (const rapidjson::Value& value : pictures->GetArray()) {
        PublishedPicture picture;
        if (!value.IsObject() || member(value, "thumbnail") == nullptr ||
            member(value, "highlight") == nullptr || !readPicture(value, picture)) {
            return std::nullopt;
        }
        state.pictures[picture.source] = std::move(picture);
    }
    for (const rapidjson::Value& file : files->GetArray()) {
        if (!file.IsString() || !OutputFolder::isPlainPath(file.GetString())) {
            return std::nullopt;
        }
        state.files.emplace(file.GetString(), file.GetStringLength());
    }
    return state;
}

}  // namespace velnorzui::publish
