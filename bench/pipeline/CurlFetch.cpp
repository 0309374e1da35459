/*
 * Fetches URLs with libcurl, either for their body or for the time they take with the bodies
 * thrown away. Every transfer starts from makeEasy and is judged by succeeded. The sequential run
 * reuses one easy handle, while the parallel run drives one handle per URL through a shared multi
 * handle.
 */
#include "CurlFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace pipeline_bench {

namespace {

using Clock = std::chrono::steady_clock;

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Claims the full byte count, since libcurl aborts a transfer whose callback returns any other
// number. With no callback set, libcurl would write the body to standard output.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A 404 still ends with CURLE_OK here, so the status has to be checked as well.
bool succeeded(CURL* easy, CURLcode result) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return result == CURLE_OK && status >= 200 && status < 300;
}

Easy makeEasy(const std::string& url) {
    Easy easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    return easy;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

std::optional<std::string> fetchBody(const std::string& url) {
    Easy easy = makeEasy(url);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    if (!succeeded(easy.get(), curl_easy_perform(easy.get()))) {
        return std::nullopt;
    }
    return body;
}

double fetchSequentially(const std::string& first, const std::vector<std::string>& rest) {
    const Clock::time_point start = Clock::now();
    Easy easy = makeEasy(first);
    if (!succeeded(easy.get(), curl_easy_perform(easy.get()))) {
        return -1.0;
    }
    for (const std::string& url : rest) {
        // Only the URL changes. Keeping the handle keeps its connection cache and the options set
        // by makeEasy.
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        if (!succeeded(easy.get(), curl_easy_perform(easy.get()))) {
            return -1.0;
        }
    }
    return secondsSince(start);
}

double fetchInParallel(const std::string& first, const std::vector<std::string>& rest, int connections) {
    const Clock::time_point start = Clock::now();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
    bool failed = false;
    // Returns once every transfer in the batch has ended, so `first` is complete before any of
    // `rest` is added. A failed transfer only sets `failed`; the others still run.
    auto runAll = [&](std::vector<Easy>& transfers) {
        for (Easy& easy : transfers) {
            curl_multi_add_handle(multi, easy.get());
        }
        // Starts at 1 to enter the loop; curl_multi_perform then overwrites it with the number of
        // unfinished transfers.
        int running = 1;
        while (running > 0) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                failed = true;
                break;
            }
            int messages = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &messages)) {
                if (message->msg == CURLMSG_DONE && !succeeded(message->easy_handle, message->data.result)) {
                    failed = true;
                }
            }
            if (running > 0) {
                // Sleeps until a socket is ready or 100 ms pass, instead of spinning.
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
        for (Easy& easy : transfers) {
            // Handles leave the multi handle before their vector frees them; open connections stay
            // in its pool for the next batch.
            curl_multi_remove_handle(multi, easy.get());
        }
    };
    std::vector<Easy> document;
    document.push_back(makeEasy(first));
    runAll(document);
    std::vector<Easy> pictures;
    for (const std::string& url : rest) {
        pictures.push_back(makeEasy(url));
    }
    runAll(pictures);
    const double seconds = secondsSince(start);
    curl_multi_cleanup(multi);
    return failed ? -1.0 : seconds;
}

}  // namespace pipeline_bench
