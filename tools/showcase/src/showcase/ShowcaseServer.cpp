/*
 * Answers HTTP requests from a catalogue through libmicrohttpd. bind opens the listening socket;
 * serve starts the daemon on it and blocks its caller while the daemon's threads run the
 * callbacks. For each request, answer looks up the path and send turns the plan from planAnswer
 * into a response. The connection callbacks also feed RequestHeads, which cuts off late heads. The
 * daemon's threads share atomic counters and a log with its own mutex; the delay and the log file
 * are read without a lock, so they must be set before serve.
 */
#include "showcase/ShowcaseServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "showcase/Gzip.h"
#include "showcase/HttpCaching.h"
#include "showcase/RequestHeads.h"

namespace velnorzui::showcase {

namespace {

constexpr const char* kNotFoundBody = "not found\n";

const char* headerOf(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// An absent header and an empty one both come out as an empty string.
std::string headerText(MHD_Connection* connection, const char* name) {
    const char* value = headerOf(connection, name);
    return value != nullptr ? value : "";
}

// `body` must be static text: with MHD_RESPMEM_PERSISTENT the library keeps the pointer and reads
// it after this returns.
MHD_Result queuePlain(MHD_Connection* connection, unsigned status, const char* body) {
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(body), const_cast<char*>(body), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Drops this function's reference only; a queued response is held by the library until it has
    // been sent.
    MHD_destroy_response(response);
    return queued;
}

// Documents may change whenever a site is republished, so clients ask again each time (cheaply,
// with the validators); pictures in memory are fixed for the server's life, a site's for a while.
const char* cacheControlOf(const Resource& resource) {
    if (resource.contentType == "application/json") {
        return "no-cache";
    }
    return resource.file ? "max-age=60" : "max-age=3600";
}

void addValidators(MHD_Response* response, const Resource& resource, const AnswerPlan& plan,
                   const ResourceFacts& facts) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, etagOf(plan, facts).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED, httpDate(resource.modified).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cacheControlOf(resource));
    // Tells caches that the answer depends on the header, so gzip bytes are not handed to a client
    // that cannot read them. It goes out with the uncompressed form too, because a cache may store
    // that one first.
    if (facts.compressible) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
    }
}

int hexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// Decodes the percent-escapes of a request's path in place, as the library would, except that a
// path with an escaped NUL byte stays as it was sent: decoded, it would end at the NUL and name
// another file ("/x.png%00.json" would be "/x.png"). Left undecoded it names nothing.
size_t decodePath(void*, MHD_Connection*, char* text) {
    const std::size_t length = std::strlen(text);
    // The byte an escape at `index` stands for, or -1 when there is none: "%41" gives 4 * 16 + 1 =
    // 65, an 'A'. An escape cut short by the end of the text, such as "%4", is not one and is
    // copied as it stands.
    const auto escapedByte = [text, length](std::size_t index) {
        if (text[index] != '%' || index + 2 >= length) {
            return -1;
        }
        const int high = hexDigit(text[index + 1]);
        const int low = hexDigit(text[index + 2]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    // The whole path is searched before anything is written, so a refused one is still exactly as
    // it was sent.
    for (std::size_t index = 0; index < length; ++index) {
        if (escapedByte(index) == 0) {
            return length;
        }
    }
    // Decoding in place works because `written` never gets ahead of `index`. Each escape is
    // decoded once: "%2541" becomes "%41", not "A".
    std::size_t written = 0;
    for (std::size_t index = 0; index < length; ++index) {
        const int byte = escapedByte(index);
        if (byte >= 0) {
            text[written++] = static_cast<char>(byte);
            index += 2;
        } else {
            text[written++] = text[index];
        }
    }
    text[written] = '\0';
    return written;
}

// A site document, to compress it: small by the caller's check.
std::string readWhole(SiteFile& file) {
    std::string bytes(file.size(), '\0');
    // release hands the descriptor over, so it is closed below.
    const int descriptor = file.release();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread names its offset, so the descriptor's own position plays no part.
        const ssize_t count =
            ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // Zero means the file is now shorter than its recorded size, a negative count that the
        // read failed; the text is then cut to what was read.
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    bytes.resize(done);
    return bytes;
}

}  // namespace

// Static functions with the signatures the library calls, nested in the server so that they can
// reach its private members. The `closure` is the server itself, as serve registers it.
struct ShowcaseServer::Callbacks {
    static MHD_Result answer(void* closure, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, size_t* uploadSize, void** requestState) {
        auto* server = static_cast<ShowcaseServer*>(closure);
        // The first call comes with the head only; the answer goes with the second.
        if (*requestState == nullptr) {
            *requestState = server;
            // From here the watcher leaves this request alone; time spent on a body does not count
            // against the head's deadline.
            RequestHeads::headArrived(connection);
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            *uploadSize = 0;  // a body is not read: GET and HEAD are answered without one
            return MHD_YES;
        }
        // HEAD takes the same way as GET. The library leaves the body out by itself; the flag
        // serves the plan and the byte count.
        const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
            return queuePlain(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n");
        }
        if (server->_responseDelay.count() > 0) {
            // This sleeps on one of the daemon's own threads and holds up the other connections on
            // it. With 8 threads and a delay of 100 ms, at most about 80 answers a second go out.
            std::this_thread::sleep_for(server->_responseDelay);
        }
        // Requests with another method have returned by now, so they are neither counted nor
        // logged.
        server->_requests.fetch_add(1, std::memory_order_relaxed);
        if (server->_requestLog != nullptr) {
            const std::lock_guard<std::mutex> lock(server->_requestLogMutex);
            std::fprintf(server->_requestLog, "%s\n", url);
            std::fflush(server->_requestLog);
        }
        // The local shared pointer keeps the catalogue alive for the length of this call.
        const std::shared_ptr<const Catalogue> catalogue = std::atomic_load(&server->_catalogue);
        const std::shared_ptr<const Resource> resource = catalogue ? catalogue->lookup(url) : nullptr;
        if (resource == nullptr) {
            return queuePlain(connection, MHD_HTTP_NOT_FOUND, kNotFoundBody);
        }
        return static_cast<MHD_Result>(server->send(connection, *resource, head));
    }

    static void connectionChanged(void* closure, MHD_Connection* connection, void** socketState,
                                  MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<ShowcaseServer*>(closure);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            // Counts connections, not requests: one kept-alive connection with ten requests adds
            // one here and ten to `_requests`.
            server->_connections.fetch_add(1, std::memory_order_relaxed);
            server->_heads.opened(connection, socketState);
        } else {
            server->_heads.closed(socketState);
        }
    }

    static void requestEnded(void* closure, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
        // Runs after every request on a kept-alive connection, and so starts the clock for the
        // next head.
        static_cast<ShowcaseServer*>(closure)->_heads.requestEnded(connection);
    }
};

int ShowcaseServer::send(MHD_Connection* connection, const Resource& resource, bool head) {
    AnswerRequest request;
    request.head = head;
    request.ifNoneMatch = headerText(connection, MHD_HTTP_HEADER_IF_NONE_MATCH);
    request.ifModifiedSince = headerText(connection, MHD_HTTP_HEADER_IF_MODIFIED_SINCE);
    request.acceptEncoding = headerText(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    request.range = headerText(connection, MHD_HTTP_HEADER_RANGE);
    ResourceFacts facts;
    // The size before any compression, which is also the total given in Content-Range.
    facts.size = resource.file ? resource.file->size() : resource.body.size();
    facts.etag = resource.etag;
    facts.modified = resource.modified;
    // Documents are small and shrink well; pictures are compressed already.
    facts.compressible = resource.contentType == "application/json" &&
                         (!resource.file || facts.size <= kMaxCompressedFileBytes);
    // The plan only decides; the branches below make the body for it, and the headers after them
    // go on every kind of answer.
    const AnswerPlan plan = planAnswer(request, facts);

    MHD_Response* response = nullptr;
    std::uint64_t sent = 0;
    if (plan.status == MHD_HTTP_NOT_MODIFIED) {
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else if (plan.status == MHD_HTTP_RANGE_NOT_SATISFIABLE) {
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                ("bytes */" + std::to_string(facts.size)).c_str());
    } else if (plan.gzip) {
        const std::string compressed = gzipped(resource.file ? readWhole(*resource.file) : resource.body);
        sent = compressed.size();
        // The library must copy here, since `compressed` is gone at the end of this branch.
        response = MHD_create_response_from_buffer(compressed.size(), const_cast<char*>(compressed.data()),
                                                   MHD_RESPMEM_MUST_COPY);
        if (response != nullptr) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
        }
    } else if (resource.file) {
        // MHD takes the descriptor and closes it when the answer is done.
        const int descriptor = resource.file->release();
        response = descriptor < 0
                       ? nullptr
                       : MHD_create_response_from_fd_at_offset64(plan.length, descriptor, plan.offset);
        sent = plan.length;
    } else {
        // No copy is made: the library reads the resource's own bytes after this function has
        // returned, so a body in memory must stay alive and unchanged until it is sent.
        response = MHD_create_response_from_buffer(
            plan.length, const_cast<char*>(resource.body.data() + plan.offset), MHD_RESPMEM_PERSISTENT);
        sent = plan.length;
    }
    // Reached when the file gave no descriptor or the library could not make a response. MHD_NO
    // makes the library close the connection without an answer.
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, resource.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    if (plan.status == MHD_HTTP_PARTIAL_CONTENT) {
        // The end of a range is inclusive, hence the minus one: offset 100 and length 50 of 1000
        // bytes gives "bytes 100-149/1000".
        MHD_add_response_header(
            response, MHD_HTTP_HEADER_CONTENT_RANGE,
            ("bytes " + std::to_string(plan.offset) + "-" + std::to_string(plan.offset + plan.length - 1) +
             "/" + std::to_string(facts.size))
                .c_str());
    }
    addValidators(response, resource, plan, facts);
    // Counted as the answer is queued, so a client that hangs up halfway still adds the full
    // length. A gzip answer adds its compressed size.
    if (!head && plan.status != MHD_HTTP_NOT_MODIFIED) {
        _bodyBytes.fetch_add(sent, std::memory_order_relaxed);
    }
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(plan.status), response);
    MHD_destroy_response(response);
    return queued;
}

ShowcaseServer::ShowcaseServer() = default;

// A file set earlier is closed first. When the new one cannot be opened the pointer is null, which
// turns logging off.
bool ShowcaseServer::setRequestLog(const std::filesystem::path& file) {
    if (_requestLog != nullptr) {
        std::fclose(_requestLog);
    }
    _requestLog = std::fopen(file.c_str(), "a");
    return _requestLog != nullptr;
}

// stop only signals, so a serve running on another thread must have returned before the server is
// destroyed. After a completed serve the daemon and the socket are already gone; the socket branch
// is for a bind that no serve followed. The log is closed last because the daemon's threads write
// to it.
ShowcaseServer::~ShowcaseServer() {
    stop();
    _heads.stop();
    if (_daemon != nullptr) {
        MHD_stop_daemon(_daemon);
    }
    if (_listening >= 0) {
        ::close(_listening);
    }
    if (_requestLog != nullptr) {
        std::fclose(_requestLog);
    }
}

std::optional<int> ShowcaseServer::bind(const std::string& address, int port) {
    // Refused while a socket is already held, which would otherwise be overwritten and stay open.
    if (_listening >= 0 || _daemon != nullptr || port < 0 || port > 65535) {
        return std::nullopt;
    }
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    // Takes dotted IPv4 addresses only: "localhost" and "::1" are refused.
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        return std::nullopt;
    }
    // The socket listens from here on, but nothing answers until serve: clients that come while
    // the catalogue is being published wait in the queue instead of being turned away.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Lets a restarted server take its port again while connections of the previous run are still
    // in TIME_WAIT.
    const int reuse = 1;
    socklen_t length = sizeof where;
    // The calls run in this order and the first failure skips the rest. getsockname overwrites
    // `where` with the real address, which is how port 0 becomes the number the system chose.
    if (listening < 0 || ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(listening, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listening, SOMAXCONN) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        if (listening >= 0) {
            ::close(listening);
        }
        return std::nullopt;
    }
    _listening = listening;
    return static_cast<int>(ntohs(where.sin_port));
}

bool ShowcaseServer::serve(std::shared_ptr<const Catalogue> catalogue) {
    if (_listening < 0 || _daemon != nullptr) {
        return false;
    }
    // Stored before the daemon starts, because its threads may answer a waiting client at once.
    std::atomic_store(&_catalogue, std::shared_ptr<const Catalogue>(std::move(catalogue)));
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO;
    _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::answer, this,               //
                               MHD_OPTION_LISTEN_SOCKET, _listening,                               //
                               MHD_OPTION_THREAD_POOL_SIZE, kThreads,                              //
                               MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,                       //
                               MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,      //
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemoryBytes,            //
                               MHD_OPTION_CONNECTION_TIMEOUT, kKeepAliveSeconds,                   //
                               MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connectionChanged, this,  //
                               MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::requestEnded, this,        //
                               MHD_OPTION_UNESCAPE_CALLBACK, &decodePath, nullptr,                 //
                               MHD_OPTION_END);
    if (_daemon == nullptr) {
        return false;
    }
    // The daemon owns the listening socket now, and closes it when it stops.
    _listening = -1;
    // Connections accepted before the watcher runs lose nothing, since opened has already noted
    // their start.
    _heads.start(std::chrono::seconds(kRequestHeadSeconds));
    std::unique_lock<std::mutex> lock(_mutex);
    _running = true;
    // The flag is kept, so a stop that came before this wait ends it immediately.
    _stopped.wait(lock, [this] { return _stopRequested; });
    _running = false;
    lock.unlock();
    _heads.stop();
    // Closes the connections still open and reports them to connectionChanged, which frees their
    // records; `_heads` must therefore still exist, though its watcher has ended.
    MHD_stop_daemon(_daemon);
    _daemon = nullptr;
    return true;
}

// Returns without waiting: the shutdown itself happens on the thread that is blocked in serve.
// Setting the flag under the mutex keeps the wake-up from falling between serve's test and its
// sleep.
void ShowcaseServer::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopRequested = true;
    }
    _stopped.notify_all();
}

// Each counter is read on its own, so under load the three may be from slightly different moments.
ServerStatistics ShowcaseServer::statistics() const {
    return {_connections.load(std::memory_order_relaxed), _requests.load(std::memory_order_relaxed),
            _bodyBytes.load(std::memory_order_relaxed)};
}

}  // namespace velnorzui::showcase
