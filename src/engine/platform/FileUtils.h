#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Resource files. Relative names are resolved against the resource root; absolute paths are used
// as they are. The root is chosen when the engine object is made: `VELNORZUI_RESOURCES` when set,
// otherwise share/velnorzui beside the installed executable, otherwise the source tree's
// resources/. The engine object owns it; `getInstance` is the current engine's.
class FileUtils {
  public:
    static FileUtils* getInstance();
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    // The root the program starts with, looked up afresh (environment, then installed, then source tree).
    static std::string defaultResourceRoot();

    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return _root; }

    // The full path of an existing file, or an empty string.
    std::string fullPathForFilename(const std::string& name) const;
    // Where `name` would be, whether or not a file is there (no file system access).
    std::string pathUnderRoot(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    // Files larger than this are not read: the same cap as for HTTP bodies.
    static constexpr std::size_t kMaxFileSize = std::size_t{64} * 1024 * 1024;

    // The whole file; empty when it is missing, unreadable or larger than kMaxFileSize.
    std::string getStringFromFile(const std::string& name) const;
    std::vector<std::uint8_t> getDataFromFile(const std::string& name) const;

  private:
    friend class Engine;
    FileUtils();
    std::string _root;
};

}  // namespace engine
