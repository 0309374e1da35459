/*
 * Opens the file a location names inside its data folder and reads it whole or only its head,
 * judging what was actually opened rather than the name. Both readers go through openDataFile,
 * which splits the location, opens the folder and reaches the file by one of two routes: following
 * links and comparing the kernel's paths afterwards, or walking down one component at a time with
 * links refused. Type and size are then checked on the open descriptor, and only after that are
 * bytes read. Failures to open or read come back as a DataFileStatus.
 */
#include "screens/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "screens/DataPaths.h"

namespace velnorzui {

namespace {

// Owns one file descriptor and closes it on destruction; a negative value means nothing is held.
// Move assignment swaps, so the descriptor the target held before is closed when the moved-from
// object goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    int get() const { return _fd; }
    bool isOpen() const { return _fd >= 0; }

  private:
    int _fd;
};

// O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
// terminal from becoming the controlling one. Both matter because the file type is checked only
// after the open.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

DataFileStatus statusOfOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return DataFileStatus::Missing;
        case ELOOP:
            return DataFileStatus::Refused;
        default:
            return DataFileStatus::Unreadable;
    }
}

// Where an open descriptor really leads, from the kernel's own record of it.
std::optional<std::string> realPathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    // readlink adds no terminator and cuts a long path silently, so a completely filled buffer may
    // hold a shortened path and counts as unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
        return std::nullopt;
    }
    return std::string(target, static_cast<std::size_t>(length));
}

DataFileStatus openFollowingLinksInside(int folder, const std::string& relative, Descriptor& file) {
    const std::optional<std::string> folderPath = realPathOf(folder);
    if (!folderPath) {
        return DataFileStatus::Unreadable;
    }
    // This open follows links, so the file may lie anywhere at this point; `file` receives it only
    // after the path comparison below has passed.
    Descriptor opened(::openat(folder, relative.c_str(), kFileFlags));
    if (!opened.isOpen()) {
        return statusOfOpenError(errno);
    }
    const std::optional<std::string> filePath = realPathOf(opened.get());
    if (!filePath) {
        return DataFileStatus::Unreadable;
    }
    // The closing slash stops a sibling from matching: "/srv/data/" is no prefix of
    // "/srv/data2/a.json". The root already ends in one, and "//" would match nothing.
    const std::string inside = *folderPath == "/" ? "/" : *folderPath + "/";
    if (filePath->compare(0, inside.size(), inside) != 0) {
        return DataFileStatus::Refused;
    }
    file = std::move(opened);
    return DataFileStatus::Read;
}

// A link met on the way is refused, whatever the error the open gave for it.
DataFileStatus statusOfRefusedComponent(int folder, const std::string& component, int error) {
    struct stat information {};
    // With O_DIRECTORY and O_NOFOLLOW, Linux reports a link as ENOTDIR, which statusOfOpenError
    // alone would call Missing.
    if (::fstatat(folder, component.c_str(), &information, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(information.st_mode)) {
        return DataFileStatus::Refused;
    }
    return statusOfOpenError(error);
}

DataFileStatus openWithoutLinks(int folder, const std::string& relative, Descriptor& file) {
    // The duplicate can be replaced and closed on the way down while the caller's folder
    // descriptor stays open.
    Descriptor current(::dup(folder));
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string component = relative.substr(start, last ? std::string::npos : slash - start);
        start = slash + 1;
        if (last) {
            Descriptor opened(::openat(current.get(), component.c_str(), kFileFlags | O_NOFOLLOW));
            if (!opened.isOpen()) {
                return statusOfRefusedComponent(current.get(), component, errno);
            }
            file = std::move(opened);
            return DataFileStatus::Read;
        }
        if (component.empty() || component == ".") {
            continue;
        }
        // A ".." is opened like any other component: splitDataLocation has already refused a path
        // whose text climbs above the folder, and with links refused no component jumps elsewhere.
        Descriptor next(
            ::openat(current.get(), component.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW));
        if (!next.isOpen()) {
            return statusOfRefusedComponent(current.get(), component, errno);
        }
        current = std::move(next);
    }
}

// Opens the file and checks what it is; on success `file` is open and `size` is its length.
DataFileStatus openDataFile(const std::string& resourceName, std::size_t maxBytes, LinkRule rule,
                            Descriptor& file, std::size_t& size) {
    const std::optional<DataLocation> location = splitDataLocation(resourceName);
    if (!location) {
        return DataFileStatus::Refused;
    }
    const std::string& relative = location->path;
    const std::string folderPath = dataFolderDirectory(location->folder);
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!folder.isOpen()) {
        return DataFileStatus::Missing;
    }
    DataFileStatus status = DataFileStatus::Unreadable;
    if (rule == LinkRule::StayInside) {
        status = openFollowingLinksInside(folder.get(), relative, file);
    }
    // The fallback needs the folder's own path to be unknown, as when /proc is not mounted. An
    // Unreadable that concerns only the file, such as a permission error, is kept as the answer.
    if (rule == LinkRule::NoLinks || (status == DataFileStatus::Unreadable && !realPathOf(folder.get()))) {
        status = openWithoutLinks(folder.get(), relative, file);
    }
    if (status != DataFileStatus::Read) {
        return status;
    }
    // Measured on the open descriptor, so type and size belong to the file that will be read,
    // whatever its name points to by now.
    struct stat information {};
    if (::fstat(file.get(), &information) != 0) {
        return DataFileStatus::Unreadable;
    }
    if (!S_ISREG(information.st_mode)) {
        return DataFileStatus::NotAFile;
    }
    if (information.st_size < 0 || static_cast<std::uint64_t>(information.st_size) > maxBytes) {
        return DataFileStatus::TooLarge;
    }
    size = static_cast<std::size_t>(information.st_size);
    return DataFileStatus::Read;
}

// Reads up to `limit` bytes; false when the read fails.
bool readUpTo(int fd, std::size_t limit, std::string& contents) {
    contents.clear();
    char buffer[65536];
    while (contents.size() < limit) {
        // With a limit of 100000 and full reads, the first round asks for 65536 bytes and the
        // second for the remaining 34464.
        const std::size_t wanted = std::min(sizeof buffer, limit - contents.size());
        const ssize_t count = ::read(fd, buffer, wanted);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // End of file before the limit is still a success; the caller gets the shorter contents.
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace

const char* describeStatus(DataFileStatus status) {
    switch (status) {
        case DataFileStatus::Read:
            return "read";
        case DataFileStatus::Refused:
            return "outside the data folder";
        case DataFileStatus::Missing:
            return "missing";
        case DataFileStatus::NotAFile:
            return "not a file";
        case DataFileStatus::TooLarge:
            return "too large (over 64 MB)";
        case DataFileStatus::Unreadable:
            return "unreadable";
    }
    return "unreadable";
}

// For maxBytes 10 the read asks for up to 11 bytes, and receiving 11 gives TooLarge. Both failures
// after the open empty the contents, so bytes are returned only beside the status Read.
DataFile readDataFile(const std::string& resourceName, std::size_t maxBytes, LinkRule rule) {
    DataFile result;
    Descriptor file;
    std::size_t size = 0;
    result.status = openDataFile(resourceName, maxBytes, rule, file, size);
    if (result.status != DataFileStatus::Read) {
        return result;
    }
    // One byte more than allowed tells a file that grew since it was measured.
    if (!readUpTo(file.get(), maxBytes + 1, result.contents)) {
        result.contents.clear();
        result.status = DataFileStatus::Unreadable;
    } else if (result.contents.size() > maxBytes) {
        result.contents.clear();
        result.status = DataFileStatus::TooLarge;
    }
    return result;
}

// The cap applies to the whole file, not to the head: with headBytes 32 and maxBytes 1000, a file
// of 2000 bytes is TooLarge and none of it is read.
DataFile peekDataFile(const std::string& resourceName, std::size_t headBytes, std::size_t maxBytes) {
    DataFile result;
    Descriptor file;
    std::size_t size = 0;
    result.status = openDataFile(resourceName, maxBytes, LinkRule::StayInside, file, size);
    if (result.status == DataFileStatus::Read && !readUpTo(file.get(), headBytes, result.contents)) {
        result.status = DataFileStatus::Unreadable;
    }
    return result;
}

}  // namespace velnorzui
