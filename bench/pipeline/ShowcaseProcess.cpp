#include "ShowcaseProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace pipeline_bench {

ShowcaseProcess::ShowcaseProcess(const std::filesystem::path& program,
                                 const std::filesystem::path& feedFolder, int delayMilliseconds) {
    std::vector<std::string> arguments = {program.string(),
                                          "--port",
                                          "0",
                                          "--feed",
                                          "aww=" + feedFolder.string(),
                                          "--delay-ms",
                                          std::to_string(delayMilliseconds)};
    int output[2];
    if (pipe(output) != 0) {
        return;
    }
    _pid = fork();
    if (_pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    _output = fdopen(output[0], "r");
    const std::string announcement = "velnorzui-showcase listening on ";
    std::optional<std::string> line = readLine();
    if (line && line->rfind(announcement, 0) == 0) {
        _baseUrl = line->substr(announcement.size());
    }
}

ShowcaseProcess::~ShowcaseProcess() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    if (_output != nullptr) {
        fclose(_output);
    }
}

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
    std::optional<std::string> line = readLine();
    Served counts;
    unsigned long long connections = 0;
    unsigned long long requests = 0;
    unsigned long long bytes = 0;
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
