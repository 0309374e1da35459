#pragma once

// What the tests of the HTTP client over real sockets share: a fresh director whose scheduler
// carries the deliveries, GETs whose responses are recorded, and stepping until they arrive.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"

namespace httptest {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using namespace std::chrono_literals;

constexpr auto kDeliveryDeadline = 15s;

// A request that counts its own destruction, to check that the client lets go of every request
// exactly once, whichever way its transfer ends.
class CountedRequest : public HttpRequest {
  public:
    explicit CountedRequest(std::atomic<int>& destroyed) : _destroyed(destroyed) {}
    ~CountedRequest() override { ++_destroyed; }

  private:
    std::atomic<int>& _destroyed;
};

struct Outcome {
    std::string requestedUrl;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
    bool onMainThread = false;
    bool duringSchedulerUpdate = false;
    std::chrono::steady_clock::time_point arrived;
};

class HttpClientFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        engine::Director::getInstance();
        _mainThread = std::this_thread::get_id();
    }

    void TearDown() override {
        HttpClient::destroyInstance();
        engine::AutoreleasePool::getInstance()->clear();
        engine::Director::destroyInstance();
    }

    static HttpClient* client() { return HttpClient::getInstance(); }

    // Sends a GET whose response is recorded in `outcomes`.
    void get(const std::string& url, HttpRequest* request = nullptr) {
        if (request == nullptr) {
            request = new HttpRequest();
        }
        request->setUrl(url);
        request->setRequestType(HttpRequest::Type::GET);
        request->setResponseCallback([this](HttpClient* sender, HttpResponse* response) {
            EXPECT_EQ(sender, HttpClient::getInstance());
            record(response);
        });
        client()->send(request);
        request->release();
    }

    void record(HttpResponse* response) {
        Outcome outcome;
        outcome.requestedUrl = response->getHttpRequest()->getUrl();
        outcome.succeed = response->isSucceed();
        outcome.code = response->getResponseCode();
        outcome.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        outcome.error = response->getErrorBuffer();
        outcome.onMainThread = std::this_thread::get_id() == _mainThread;
        outcome.duringSchedulerUpdate = _insideUpdate;
        outcome.arrived = std::chrono::steady_clock::now();
        outcomes.push_back(outcome);
    }

    // One scheduler update: starts what was sent, delivers what has finished.
    void stepOnce() {
        _insideUpdate = true;
        engine::Director::getInstance()->getScheduler()->update(0);
        _insideUpdate = false;
    }

    // Steps the scheduler until `done` holds or the deadline passes.
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = kDeliveryDeadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            stepOnce();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool stepUntilOutcomes(std::size_t count, std::chrono::milliseconds deadline = kDeliveryDeadline) {
        return stepUntil([this, count] { return outcomes.size() >= count; }, deadline);
    }

    // Waits without stepping the scheduler, so nothing can be delivered or started meanwhile.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds deadline = kDeliveryDeadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    const Outcome* outcomeFor(const std::string& url) const {
        for (const Outcome& outcome : outcomes) {
            if (outcome.requestedUrl == url) {
                return &outcome;
            }
        }
        return nullptr;
    }

    std::vector<Outcome> outcomes;

  private:
    std::thread::id _mainThread;
    bool _insideUpdate = false;
};

}  // namespace httptest
