// Runs the built velnorzui-showcase program the way scripts do: port 0, read the port from its
// first line, fetch, stop it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace showcase_testing;

// Owns one child process and the reading end of its standard output. A _pid of -1 means there is
// no child left to stop, and a null _output means there is nothing to read.
class ShowcaseProgram {
  public:
    // The arguments are taken by value because the program's path is put in front as argv[0] and
    // execv needs writable strings.
    explicit ShowcaseProgram(std::vector<std::string> arguments) {
        std::string program = std::string(VELNORZUI_BINARY_DIR) + "/velnorzui-showcase";
        arguments.insert(arguments.begin(), program);
        int output[2];
        if (pipe(output) != 0) {
            ADD_FAILURE() << "pipe failed";
            // Both members keep their initial values here, so the destructor does nothing and
            // reading gives empty lines.
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                // These pointers lead into the strings of arguments, which must not change before
                // execv has run.
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffered output
            // copied from the test process, which must not run twice.
            _exit(127);
        }
        // The parent must give up its copy of the writing end, or reading would never reach the
        // end of output after the child exits.
        close(output[1]);
        _output = fdopen(output[0], "r");
    }

    ~ShowcaseProgram() {
        // The check matters because kill treats -1 as every process the caller may signal.
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            // Waiting after the signal collects the child, so that no zombie process remains.
            waitpid(_pid, nullptr, 0);
        }
        if (_output != nullptr) {
            fclose(_output);
        }
    }

    void signal(int number) const { kill(_pid, number); }

    // The next line the program prints (blocks until it prints one or exits).
    std::string firstLine() { return nextLine(); }
    std::string nextLine() {
        char line[512] = {};
        // An empty string stands for the end of the output. A line too long for the buffer would
        // arrive in pieces over several calls.
        if (_output == nullptr || fgets(line, sizeof line, _output) == nullptr) {
            return {};
        }
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    // Waits for the program to end by itself and returns its exit status.
    int exitStatus() {
        int status = 0;
        waitpid(_pid, &status, 0);
        // The child has been collected and its number may be reused, so the destructor must not
        // signal it.
        _pid = -1;
        // A child ended by a signal has no exit status and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t _pid = -1;
    FILE* _output = nullptr;
};

TEST(ShowcaseProgram, AnnouncesItsPortAndServesBothFeedsWithTheGivenBaseUrl) {
    ShowcaseProgram program({"--port", "0", "--base-url", "http://showcase.test:1234/"});
    std::string line = program.firstLine();
    const std::string prefix = "velnorzui-showcase listening on http://127.0.0.1:";
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // With port 0 the number is known only from this line; stoi reads its digits and stops at the
    // first other character.
    int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30);
    for (const char* path : {"/r_aww.json", "/r_lolcats.json"}) {
        auto response = client.Get(path);
        ASSERT_TRUE(response) << path;
        ASSERT_EQ(response->status, 200) << path;
        rapidjson::Document document;
        document.Parse(response->body.c_str());
        ASSERT_TRUE(document.IsObject()) << path;
        auto urls = linksOf(document);
        ASSERT_FALSE(urls.empty());
        for (const std::string& url : urls) {
            // The base URL was given with a trailing slash, yet exactly this prefix with the slash
            // must begin each link.
            EXPECT_EQ(url.rfind("http://showcase.test:1234/", 0), 0u) << url;
        }
    }
    auto missing = client.Get("/r_aww/../r_aww.json");
    ASSERT_TRUE(missing);
    // The path would lead to /r_aww.json if its dots were resolved, and that document was just
    // served, so a 404 shows they are not.
    EXPECT_EQ(missing->status, 404);
}

TEST(ShowcaseProgram, ReportsWhatItHasServedWhenAskedWithSigusr1) {
    ShowcaseProgram program({"--port", "0", "--delay-ms", "20"});
    std::string line = program.firstLine();
    const std::string prefix = "velnorzui-showcase listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    httplib::Client client("127.0.0.1", std::stoi(line.substr(prefix.size())));
    // All requests must share one connection for the report to say connections=1.
    client.set_keep_alive(true);
    client.set_read_timeout(30);
    auto document = client.Get("/r_aww.json");
    ASSERT_TRUE(document && document->status == 200);
    auto missing = client.Get("/r_aww/nothing.png");
    ASSERT_TRUE(missing && missing->status == 404);
    auto again = client.Get("/r_aww.json");
    ASSERT_TRUE(again && again->status == 200);

    program.signal(SIGUSR1);
    // Three requests were made, but only the two successful answers add bytes: with a document of
    // 1000 bytes the line ends in 2000.
    EXPECT_EQ(program.nextLine(), "velnorzui-showcase served connections=1 requests=3 body_bytes=" +
                                      std::to_string(2 * document->body.size()))
        << "404 bodies are not counted";
    auto onceMore = client.Get("/blank.png");
    ASSERT_TRUE(onceMore && onceMore->status == 200);
    program.signal(SIGUSR1);
    // The counters run on after a report: requests goes from 3 to 4, and the new body is added to
    // the earlier sum.
    EXPECT_EQ(program.nextLine(), "velnorzui-showcase served connections=1 requests=4 body_bytes=" +
                                      std::to_string(2 * document->body.size() + onceMore->body.size()));
}

TEST(ShowcaseProgram, RefusesABadCommandLineOrFolder) {
    ScratchFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 2 stands for a command line that cannot be parsed. The last one parses, but its
    // folder does not exist, which gives 1.
    const Case cases[] = {
        {{"--port", "nope"}, 2},
        {{"--feed", "x"}, 2},
        {{"--delay-ms", "soon"}, 2},
        {{"--port", "0", "--feed", "gone=" + (folder.path() / "absent").string()}, 1},
    };
    for (const Case& c : cases) {
        ShowcaseProgram program(c.arguments);
        // This waits for the program to end by itself, so each case must be one that makes it
        // stop. The message also needs at least two arguments in each case.
        EXPECT_EQ(program.exitStatus(), c.status) << c.arguments[0] << " " << c.arguments[1];
    }
}

}  // namespace
