/*
 * Runs the showcase server as a child process and talks to it through two channels: signals go in,
 * lines of text come out. The constructor waits for the line that announces the address; after
 * that, each SIGUSR1 is answered by one line of counts. Lines are read strictly in order, so every
 * signal, whoever sends it, needs exactly one matching read.
 */
#include "ShowcaseProcess.h"

#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <vector>

namespace pipeline_bench {

ShowcaseProcess::ShowcaseProcess(const std::filesystem::path& program,
                                 const std::filesystem::path& feedFolder, int delayMilliseconds,
                                 const std::filesystem::path& requestLog) {
    // Port 0 lets the system pick a free port, so the real address is known only from the
    // announcement read below.
    std::vector<std::string> arguments = {program.string(),
                                          "--port",
                                          "0",
                                          "--feed",
                                          "aww=" + feedFolder.string(),
                                          "--delay-ms",
                                          std::to_string(delayMilliseconds)};
    if (!requestLog.empty()) {
        arguments.push_back("--request-log");
        arguments.push_back(requestLog.string());
    }
    ChildProcess child = startChild(std::move(arguments));
    _pid = child.pid;
    _output = child.output;
    const std::string announcement = "velnorzui-showcase listening on ";
    std::optional<std::string> line = readLine();
    // The base address stays empty if the server didn't start or said something else first, and
    // callers test for that.
    if (line && line->rfind(announcement, 0) == 0) {
        _baseUrl = line->substr(announcement.size());
    }
}

ShowcaseProcess::~ShowcaseProcess() {
    // The test matters because kill with 0 or -1 would signal a whole group of processes instead
    // of one.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    if (_output != nullptr) {
        fclose(_output);
    }
}

// Waits for the next line and strips its line ending; end of output gives nothing.
std::optional<std::string> ShowcaseProcess::readLine() {
    char line[512] = {};
    if (_output == nullptr || fgets(line, sizeof line, _output) == nullptr) {
        return std::nullopt;
    }
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::optional<Served> ShowcaseProcess::served() {
    if (_pid <= 0 || kill(_pid, SIGUSR1) != 0) {
        return std::nullopt;
    }
    return readServed();
}

std::optional<Served> ShowcaseProcess::readServed() {
    std::optional<std::string> line = readLine();
    Served counts;
    unsigned long long connections = 0;
    unsigned long long requests = 0;
    unsigned long long bytes = 0;
    // All three numbers must be found, so a line cut short gives no counts at all.
    if (!line ||
        std::sscanf(line->c_str(), "velnorzui-showcase served connections=%llu requests=%llu body_bytes=%llu",
                    &connections, &requests, &bytes) != 3) {
        return std::nullopt;
    }
    counts.connections = connections;
    counts.requests = requests;
    counts.bodyBytes = bytes;
    return counts;
}

}  // namespace pipeline_bench
