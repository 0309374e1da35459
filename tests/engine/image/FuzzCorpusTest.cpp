#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image/ImageDecoder.h"

namespace {

// The decoder fuzzer's saved corpus (tests/fuzz/corpus): pictures that must decode ("good-..."),
// files that must be refused ("bad-...", among them cuts that once hung the old decoder), and
// whatever the fuzzer found worth keeping. Every one decodes or fails within a bound, and gives
// its memory back.
TEST(FuzzCorpusTest, EveryCorpusFileDecodesOrFailsWithinBounds) {
    constexpr auto kSlowestFile = std::chrono::seconds(5);  // fail-safe; each takes microseconds
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELNORZUI_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream stream(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                              std::istreambuf_iterator<char>());
        engine::DecodeBudget budget;
        engine::DecodeOptions options;
        options.budget = &budget;
        const auto start = std::chrono::steady_clock::now();
        const bool decoded = engine::decodeImage(bytes.data(), bytes.size(), options).has_value();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kSlowestFile);
        EXPECT_EQ(budget.reserved(), 0u);
        if (name.rfind("good-", 0) == 0) {
            EXPECT_TRUE(decoded);
        } else if (name.rfind("bad-", 0) == 0) {
            EXPECT_FALSE(decoded);
        }
        ++files;
    }
    EXPECT_GE(files, 10) << "the corpus is missing";
}

}  // namespace
