// The words a user reads when a screen did not come: one line per kind of failure, naming the
// server as the address gives it and never the credentials in it.
#include "net/LoadFailure.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/network/HttpResponse.h"

namespace {

using engine::network::HttpErrorKind;
using engine::network::HttpResponse;
using velnorzui::describeLoadFailure;
using velnorzui::LoadFailure;
using velnorzui::requestedNameOf;
using velnorzui::serverNameOf;

struct WordingCase {
    LoadFailure failure;
    const char* words;
};

TEST(LoadFailureTest, EveryKindOfFailureIsSaidInAPersonsWords) {
    const WordingCase cases[] = {
        {LoadFailure::ofTransfer(HttpErrorKind::ConnectionRefused), "the server refused the connection"},
        {LoadFailure::ofTransfer(HttpErrorKind::TimedOut), "the server did not answer in time"},
        {LoadFailure::ofTransfer(HttpErrorKind::NoAnswer), "the server did not answer"},
        {LoadFailure::ofTransfer(HttpErrorKind::HostNotFound), "the server could not be found"},
        {LoadFailure::ofTransfer(HttpErrorKind::HttpStatus, 404), "the server answered 404"},
        {LoadFailure::ofTransfer(HttpErrorKind::HttpStatus, 500), "the server answered 500"},
        {LoadFailure::ofTransfer(HttpErrorKind::HttpStatus, 0), "the server answered with an error"},
        {LoadFailure::ofTransfer(HttpErrorKind::SecureConnection), "the secure connection failed"},
        {LoadFailure::ofTransfer(HttpErrorKind::TooLarge), "the screen is too large"},
        {LoadFailure::ofTransfer(HttpErrorKind::TooManyRedirects), "the server redirected too many times"},
        {LoadFailure::ofTransfer(HttpErrorKind::NotAllowed), "this is not an address the program can open"},
        {LoadFailure::ofTransfer(HttpErrorKind::Other), "the transfer failed"},
        {LoadFailure::emptyAnswer(), "the server sent nothing"},
        {LoadFailure::unreadableDocument(), "the screen could not be read"},
    };
    for (const WordingCase& c : cases) {
        EXPECT_EQ(describeLoadFailure("http://example.org/feed.json", c.failure),
                  std::string("Could not load example.org/feed.json: ") + c.words);
    }
}

TEST(LoadFailureTest, AResponseThatFailedGivesItsKindAndStatus) {
    auto* notFound = new HttpResponse(nullptr);
    notFound->setResponseCode(404);
    notFound->setErrorKind(HttpErrorKind::HttpStatus);
    EXPECT_EQ(describeLoadFailure("http://a.test/x", LoadFailure::ofResponse(notFound)),
              "Could not load a.test/x: the server answered 404");
    notFound->release();

    auto* refused = new HttpResponse(nullptr);
    refused->setErrorKind(HttpErrorKind::ConnectionRefused);
    EXPECT_EQ(describeLoadFailure("http://a.test/x", LoadFailure::ofResponse(refused)),
              "Could not load a.test/x: the server refused the connection");
    refused->release();

    EXPECT_EQ(describeLoadFailure("http://a.test/x", LoadFailure::ofResponse(nullptr)),
              "Could not load a.test/x: the transfer failed");
}

TEST(LoadFailureTest, TheServerIsNamedByHostAndPortWithoutCredentialsOrPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.org/feed.json", "example.org"},
        {"https://Example.org:8443/a/b?c=d#e", "Example.org:8443"},
        {"http://127.0.0.1:41033/r_aww.json", "127.0.0.1:41033"},
        {"http://me:secret@example.org/feed.json", "example.org"},
        {"http://example.org?query", "example.org"},
        {"http://example.org", "example.org"},
        {"http://[::1]:8080/x", "[::1]:8080"},
        {"feed.json", "feed.json"},
    };
    for (const auto& [url, server] : cases) {
        EXPECT_EQ(serverNameOf(url), server) << url;
    }
    EXPECT_EQ(describeLoadFailure("http:///x", LoadFailure::ofTransfer(HttpErrorKind::NoAnswer)),
              "Could not load the screen: the server did not answer");
}

TEST(LoadFailureTest, WhatWasAskedIsNamedByServerAndPathWithoutCredentialsOrQuery) {
    const std::string longPath = "http://example.org/" + std::string(100, 'a') + "/end.json";
    const std::pair<std::string, std::string> cases[] = {
        {"http://example.org/feed.json", "example.org/feed.json"},
        {"https://Example.org:8443/a/b?c=d#e", "Example.org:8443/a/b"},
        {"http://me:secret@example.org/feed.json", "example.org/feed.json"},
        {"http://me:secret@example.org", "example.org"},
        {"http://example.org/", "example.org"},
        {"http://example.org?token=secret", "example.org"},
        {"http://example.org#part", "example.org"},
        {"http://[::1]:8080/x.json", "[::1]:8080/x.json"},
        {longPath, "example.org/" + std::string(24, 'a') + "\u2026" + std::string(27, 'a') + "/end.json"},
        // A long name is shortened between characters, never inside one.
        {"http://example.org/" + std::string(19, 'x') + "\u00e9\u00e9\u00e9" + std::string(60, 'y'),
         "example.org/" + std::string(19, 'x') + "\u00e9\u00e9\u2026" + std::string(36, 'y')},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(requestedNameOf(url), shown) << url;
    }
    EXPECT_EQ(describeLoadFailure("http://user:pw@127.0.0.1:1/r_aww.json?k=v",
                                  LoadFailure::ofTransfer(HttpErrorKind::TimedOut)),
              "Could not load 127.0.0.1:1/r_aww.json: the server did not answer in time");
}

}  // namespace
