#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace pipeline_bench {

// What the server reports it has served so far (its SIGUSR1 line).
struct Served {
    std::uint64_t connections = 0;
    std::uint64_t requests = 0;
    std::uint64_t bodyBytes = 0;
    Served operator-(const Served& earlier) const {
        return {connections - earlier.connections, requests - earlier.requests,
                bodyBytes - earlier.bodyBytes};
    }
};

// The velnorzui-showcase program serving one folder as the feed "aww" (the one the home screen's
// first remote jump opens) on a free port of 127.0.0.1, for the life of the object; with a
// `requestLog`, the server writes the path of every request it answers there, a line each.
class ShowcaseProcess {
  public:
    ShowcaseProcess(const std::filesystem::path& program, const std::filesystem::path& feedFolder,
                    int delayMilliseconds, const std::filesystem::path& requestLog = {});
    ~ShowcaseProcess();
    ShowcaseProcess(const ShowcaseProcess&) = delete;
    ShowcaseProcess& operator=(const ShowcaseProcess&) = delete;

    // Empty when the server did not start.
    const std::string& baseUrl() const { return _baseUrl; }
    pid_t pid() const { return _pid; }
    // Asks for the counts so far and reads them.
    std::optional<Served> served();
    // Reads the counts of a SIGUSR1 someone else sent.
    std::optional<Served> readServed();

  private:
    std::optional<std::string> readLine();

    pid_t _pid = -1;
    FILE* _output = nullptr;
    std::string _baseUrl;
};

}  // namespace pipeline_bench
