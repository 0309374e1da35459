#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/CallData.h"
#include "support/NavigationProbe.h"

namespace {

using velnorzui::CallData;

class CallDataTest : public testsupport::RunningProbeTest {};

// The record's texture reference, made so that its release can be seen.
std::shared_ptr<engine::Texture2D> watchedTexture(bool& released) {
    return std::shared_ptr<engine::Texture2D>(nullptr, [&released](engine::Texture2D*) { released = true; });
}

TEST_F(CallDataTest, ARecordReachesItsCompletionInTheNextFrameAndGoesRightAfterIt) {
    bool firstReleased = false;
    bool secondReleased = false;
    std::vector<std::string> delivered;
    bool firstGoneWhenSecondRan = false;

    const auto post = [&](const std::string& url, bool& released) {
        auto record = std::make_shared<CallData>();
        record->url = url;
        record->body = {'{', '}', '\0'};
        record->texture = watchedTexture(released);
        velnorzui::postCallData(*scene, std::move(record), [&](CallData* arrived) {
            delivered.push_back(arrived->url + " " + arrived->body.data());
            if (arrived->url == "http://127.0.0.1/second") {
                firstGoneWhenSecondRan = firstReleased;
            }
        });
    };
    post("http://127.0.0.1/first", firstReleased);
    post("http://127.0.0.1/second", secondReleased);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(firstReleased);

    stepScene();
    EXPECT_EQ(delivered,
              (std::vector<std::string>{"http://127.0.0.1/first {}", "http://127.0.0.1/second {}"}));
    EXPECT_TRUE(firstGoneWhenSecondRan);
    EXPECT_TRUE(secondReleased);
    EXPECT_EQ(scene->pendingResponseCount(), 0u);
}

TEST_F(CallDataTest, ARecordWithoutACompletionIsReleasedUnread) {
    bool released = false;
    auto record = std::make_shared<CallData>();
    record->texture = watchedTexture(released);
    velnorzui::postCallData(*scene, std::move(record), nullptr);
    stepScene();
    EXPECT_TRUE(released);
}

}  // namespace
