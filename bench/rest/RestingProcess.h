#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rest_bench {

// What a process has spent so far: CPU time of all its threads, ended ones included, and the
// times its threads were switched out (each a wake-up to come).
struct ProcessCost {
    double cpuSeconds = 0.0;
    long long contextSwitches = 0;
    int threads = 0;
};

// A program started with `arguments` (no shell, no path search) and `environment` added to this
// one's, its output thrown away; stopped with SIGTERM when the object goes.
class RestingProcess {
  public:
    RestingProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    ~RestingProcess();
    RestingProcess(const RestingProcess&) = delete;
    RestingProcess& operator=(const RestingProcess&) = delete;

    bool started() const { return _pid > 0; }
    bool isRunning() const;
    // False when the process is gone.
    bool readCost(ProcessCost& cost) const;

  private:
    pid_t _pid = -1;
};

// Starts the showcase server on a free port of 127.0.0.1 and reads the address it listens on.
class ShowcaseServer {
  public:
    explicit ShowcaseServer(const std::string& program);
    ~ShowcaseServer();
    ShowcaseServer(const ShowcaseServer&) = delete;
    ShowcaseServer& operator=(const ShowcaseServer&) = delete;

    // Empty when it did not start.
    const std::string& baseUrl() const { return _baseUrl; }

  private:
    pid_t _pid = -1;
    std::FILE* _output = nullptr;
    std::string _baseUrl;
};

}  // namespace rest_bench
