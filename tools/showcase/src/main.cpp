// velnorzui-showcase: serves the picture-feed screens that velnorzui's home screen opens.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "showcase/Catalogue.h"
#include "showcase/FeedFolder.h"
#include "showcase/ShowcaseOptions.h"
#include "showcase/ShowcaseServer.h"

using namespace velnorzui::showcase;

int main(int argc, char** argv) {
    OptionsResult parsed = parseShowcaseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "velnorzui-showcase: " << parsed.error << "\n" << showcaseUsage();
        return 2;
    }
    ShowcaseOptions& options = *parsed.options;
    if (options.helpRequested) {
        std::cout << showcaseUsage();
        return 0;
    }

    if (options.feeds.empty()) {
        std::error_code error;
        options.feeds = defaultFeeds(std::filesystem::read_symlink("/proc/self/exe", error));
        if (options.feeds.empty()) {
            std::cerr << "velnorzui-showcase: the shipped feeds were not found; give --feed NAME=FOLDER\n";
            return 1;
        }
    }
    std::vector<FeedFolder> feeds;
    for (const FeedOption& option : options.feeds) {
        auto feed = scanFeedFolder(option.name, option.folder);
        if (!feed) {
            std::cerr << "velnorzui-showcase: " << option.folder.string() << " is not a readable folder\n";
            return 1;
        }
        feeds.push_back(std::move(*feed));
    }

    ShowcaseServer server;
    auto port = server.bind(options.bindAddress, options.port);
    if (!port) {
        std::cerr << "velnorzui-showcase: cannot listen on " << options.bindAddress << ":" << options.port
                  << "\n";
        return 1;
    }
    std::string baseUrl =
        options.baseUrl.empty() ? "http://127.0.0.1:" + std::to_string(*port) : options.baseUrl;
    auto catalogue = std::make_shared<const Catalogue>(buildCatalogue(feeds, baseUrl, std::cerr));

    std::cout << "velnorzui-showcase listening on http://" << options.bindAddress << ":" << *port
              << std::endl;
    return server.serve(catalogue) ? 0 : 1;
}
