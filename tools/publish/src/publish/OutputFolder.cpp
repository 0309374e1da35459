/*
 * Reads, writes, moves and removes files beneath one folder that stays open as a descriptor from
 * construction to destruction. File operations hand their path to openParent, which refuses unfit
 * paths, walks down from that descriptor and returns the containing folder plus the last
 * component's name; the operation then acts on that name inside that folder. Descriptor closes
 * what an operation opens on each way out. Failures come back as false, -1, Failed or an empty
 * optional, so callers must look at the result.
 */
#include "publish/OutputFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velnorzui::publish {

namespace {

// With ten digits each for the process id and the counter, a temporary name is at most 1 + 64 + 9
// + 10 + 1 + 10 = 95 bytes.
constexpr size_t kTemporaryNameStart = 64;
// O_NOFOLLOW guards just the last component of a path, which is why folders are opened one
// component per call.
constexpr int kFolderFlags = O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW;

// Keeps empty parts: "a//b" gives "a", "", "b" and "/a" gives "", "a". isPlainPath relies on this
// to refuse absolute paths and doubled or trailing slashes. At least one part is returned, even
// for an empty string.
std::vector<std::string> splitPath(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = relative.find('/', start);
        parts.push_back(
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

// Owns one descriptor and closes it at the end of the scope. A negative value is accepted, so the
// result of a failed open can go straight in and be tested through get(). Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }

  private:
    int _fd;
};

// A single write may take fewer bytes than offered, so the loop resumes at `done` until all are
// out. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

// An empty file gives an empty string; only a read error gives nothing.
std::optional<std::string> readAll(int fd) {
    std::string contents;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            return contents;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
}

// Removes everything inside the open folder `fd`, never following links.
bool emptyFolder(int fd) {
    // closedir closes the descriptor the listing was opened on, so the listing gets a duplicate
    // and `fd` stays usable for the removals below.
    const int listing = ::dup(fd);
    if (listing < 0) {
        return false;
    }
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return false;
    }
    bool ok = true;
    // Names are gathered before anything is removed, since changing a folder while readdir walks
    // it can disturb the listing. Closing the listing first also frees its descriptor before the
    // recursion.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    for (const std::string& name : names) {
        struct stat information {};
        // The entry itself is examined, so a link to a folder counts as a non-folder and is
        // unlinked, leaving its target alone.
        if (::fstatat(fd, name.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(information.st_mode)) {
            Descriptor child(::openat(fd, name.c_str(), kFolderFlags));
            // `ok` comes last in these conditions so that an earlier failure does not skip the
            // remaining removals; it only keeps the final result false.
            ok = child.get() >= 0 && emptyFolder(child.get()) && ok;
            ok = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(fd, name.c_str(), 0) == 0 && ok;
        }
    }
    return ok;
}

// Gives threads writing the same file different temporary names; the process id in the name
// separates processes.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

// The error from creating the folders is not examined: the open that follows decides, and leaves
// _fd at -1 on failure. Unlike the paths below it, `path` itself may be a symbolic link.
OutputFolder::OutputFolder(const std::string& path) : _path(path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
}

OutputFolder::~OutputFolder() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool OutputFolder::isPlainPath(const std::string& relative) {
    if (relative.empty()) {
        return false;
    }
    for (const std::string& part : splitPath(relative)) {
        // A zero byte would end the name early once it is passed as a C string, so the name opened
        // would differ from the one checked here.
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos ||
            part.find('\0') != std::string::npos) {
            return false;
        }
    }
    return true;
}

// For "a/b/c.txt" this sets `leaf` to "c.txt", opens "a" and then "b" inside it, and returns the
// descriptor of "b". `leaf` is set only once the path has been accepted.
int OutputFolder::openParent(const std::string& relative, bool create, std::string& leaf) const {
    if (_fd < 0 || !isPlainPath(relative)) {
        return -1;
    }
    std::vector<std::string> parts = splitPath(relative);
    leaf = parts.back();
    parts.pop_back();
    // A duplicate, so that a path with no folders also returns a descriptor the caller may close
    // without closing _fd.
    int current = ::dup(_fd);
    for (const std::string& part : parts) {
        if (current < 0) {
            return -1;
        }
        int next = ::openat(current, part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means another thread or process made the entry in the meantime. It is opened
            // with the same flags, so a link or a plain file there is still refused.
            if (::mkdirat(current, part.c_str(), 0755) == 0 || errno == EEXIST) {
                next = ::openat(current, part.c_str(), kFolderFlags);
            }
        }
        ::close(current);
        current = next;
    }
    return current;
}

bool OutputFolder::write(const std::string& relative, std::string_view bytes) {
    std::string leaf;
    Descriptor parent(openParent(relative, true, leaf));
    if (parent.get() < 0) {
        return false;
    }
    // Only the start of the name goes into the temporary one, so that it stays within the file
    // system's 255-byte limit for a name whatever the final name's length.
    const std::string temporary = "." + leaf.substr(0, kTemporaryNameStart) + ".partial-" +
                                  std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
    // O_EXCL makes the open fail if the temporary name is already taken, so nothing existing is
    // overwritten.
    const int fd =
        ::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // Closed even after a failed write, and checked because some file systems report a write error
    // only here.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(parent.get(), temporary.c_str(), parent.get(), leaf.c_str()) != 0) {
        ::unlinkat(parent.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

// A file that cannot be read counts as different and is written. An unchanged one is not touched,
// so it keeps its modification time.
OutputFolder::WriteResult OutputFolder::writeIfChanged(const std::string& relative, std::string_view bytes) {
    const std::optional<std::string> existing = read(relative);
    if (existing && *existing == bytes) {
        return WriteResult::Unchanged;
    }
    return write(relative, bytes) ? WriteResult::Written : WriteResult::Failed;
}

std::optional<std::string> OutputFolder::read(const std::string& relative) const {
    std::string leaf;
    Descriptor parent(openParent(relative, false, leaf));
    if (parent.get() < 0) {
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer. The type is then
    // checked on the open descriptor, so it describes the very file that is read.
    Descriptor file(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat information {};
    if (file.get() < 0 || ::fstat(file.get(), &information) != 0 || !S_ISREG(information.st_mode)) {
        return std::nullopt;
    }
    return readAll(file.get());
}

int OutputFolder::openFile(const std::string& relative) const {
    std::string leaf;
    Descriptor parent(openParent(relative, false, leaf));
    if (parent.get() < 0) {
        return -1;
    }
    const int file = ::openat(parent.get(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat information {};
    if (file >= 0 && (::fstat(file, &information) != 0 || !S_ISREG(information.st_mode))) {
        ::close(file);
        return -1;
    }
    return file;
}

bool OutputFolder::isFile(const std::string& relative) const {
    std::string leaf;
    Descriptor parent(openParent(relative, false, leaf));
    struct stat information {};
    return parent.get() >= 0 &&
           ::fstatat(parent.get(), leaf.c_str(), &information, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(information.st_mode);
}

std::optional<FileFacts> OutputFolder::factsOf(const std::string& relative) const {
    struct stat information {};
    // The empty path is not a plain path and openParent would refuse it, so the folder's own
    // descriptor is asked.
    if (relative.empty()) {
        if (_fd < 0 || ::fstat(_fd, &information) != 0) {
            return std::nullopt;
        }
        return factsFromStat(information);
    }
    std::string leaf;
    Descriptor parent(openParent(relative, false, leaf));
    if (parent.get() < 0 || ::fstatat(parent.get(), leaf.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return factsFromStat(information);
}

// Without a newline the whole contents are returned, and an empty file gives an empty string.
std::optional<std::string> OutputFolder::readFirstLine(const std::string& relative) const {
    Descriptor file(openFile(relative));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::string line;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            return line;
        }
        const std::string_view chunk(buffer, static_cast<size_t>(count));
        const size_t newline = chunk.find('\n');
        // With no newline in the chunk, `newline` is npos and the whole chunk is appended.
        line.append(chunk.substr(0, newline));
        if (newline != std::string_view::npos) {
            return line;
        }
    }
}

// A file that is already gone from its folder counts as removed, and the climb still runs.
bool OutputFolder::remove(const std::string& relative) {
    std::string leaf;
    {
        Descriptor parent(openParent(relative, false, leaf));
        if (parent.get() < 0 || (::unlinkat(parent.get(), leaf.c_str(), 0) != 0 && errno != ENOENT)) {
            return false;
        }
    }
    // Folders left empty go too; the first one that still holds something stops the climb.
    std::string folder = relative;
    // For "a/b/c.jpg" this tries "a/b" and then "a". It ends when no slash is left, so the output
    // folder itself stays, and a failed step does not change the result.
    for (size_t slash = folder.rfind('/'); slash != std::string::npos; slash = folder.rfind('/')) {
        folder.resize(slash);
        Descriptor parent(openParent(folder, false, leaf));
        if (parent.get() < 0 || ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) {
            break;
        }
    }
    return true;
}

bool OutputFolder::move(const std::string& from, const std::string& to) {
    std::string fromLeaf;
    std::string toLeaf;
    Descriptor fromParent(openParent(from, false, fromLeaf));
    Descriptor toParent(openParent(to, true, toLeaf));
    if (fromParent.get() < 0 || toParent.get() < 0) {
        return false;
    }
    struct stat information {};
    // Only a regular file is moved; a folder or a link is refused.
    if (::fstatat(fromParent.get(), fromLeaf.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(information.st_mode)) {
        return false;
    }
    return ::renameat(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str()) == 0;
}

bool OutputFolder::removeTree(const std::string& relative) {
    std::string leaf;
    Descriptor parent(openParent(relative, false, leaf));
    if (parent.get() < 0) {
        return false;
    }
    struct stat information {};
    if (::fstatat(parent.get(), leaf.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing by that name in an existing parent already is the wanted result.
        return errno == ENOENT;
    }
    if (!S_ISDIR(information.st_mode)) {
        return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0;
    }
    Descriptor folder(::openat(parent.get(), leaf.c_str(), kFolderFlags));
    return folder.get() >= 0 && emptyFolder(folder.get()) &&
           ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

// The added "/x" is a last component that is never created: for "a/b" openParent walks "a/b/x" and
// so makes both "a" and "b".
bool OutputFolder::makeFolders(const std::string& relative) {
    std::string leaf;
    Descriptor parent(openParent(relative + "/x", true, leaf));
    return parent.get() >= 0;
}

}  // namespace velnorzui::publish
