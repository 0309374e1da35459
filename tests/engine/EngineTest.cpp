// The engine object: which one the engine calls reach, what it owns, and the order in which its
// services go when it is destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/image/DecodeBudget.h"
#include "engine/image/DecodePool.h"
#include "engine/network/HttpClient.h"
#include "engine/network/ScriptedHttpTransport.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "engine/platform/TextRasterizer.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Director;
using engine::Engine;
using Journal = std::vector<std::string>;

// A scene that writes into the journal when it exits, noting whether the director was still there.
class JournalScene : public engine::Scene {
  public:
    // The scene keeps a reference to the journal, so the journal has to outlive the engine that
    // runs the scene.
    static JournalScene* create(Journal& journal) {
        auto* scene = new JournalScene(journal);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onExit() override {
        // The base class does its part of the exit first, and the note is written after it.
        // peekInstance is used because getInstance would make a new director if there were none,
        // and so hide what is being checked.
        Scene::onExit();
        _journal.push_back(Director::peekInstance() != nullptr ? "scene exits, director there"
                                                               : "scene exits, no director");
    }

  private:
    explicit JournalScene(Journal& journal) : _journal(journal) {}
    Journal& _journal;
};

// A piece of program state that notes when it goes.
struct JournalState {
    // Stays null until a test sets it, so the state of an engine whose journal was not set goes
    // without a note.
    Journal* journal = nullptr;
    ~JournalState() {
        if (journal != nullptr) {
            journal->push_back("program state goes");
        }
    }
};

// The callbacks do nothing: the test only makes and destroys the application, to see what that
// does to the engine.
class TestApplication : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST(EngineTest, TheEngineCallsReachTheNewestEngineUntilItGoes) {
    Engine& outer = Engine::get();
    Director* outerDirector = Director::getInstance();
    {
        // Being constructed is enough to become the engine that the calls reach; nothing has to be
        // switched on.
        Engine inner;
        EXPECT_EQ(&Engine::get(), &inner);
        EXPECT_NE(Director::getInstance(), outerDirector);
        EXPECT_EQ(&Director::getInstance()->getEngine(), &inner);
        EXPECT_EQ(engine::FileUtils::getInstance(), &inner.files());
        EXPECT_EQ(engine::AutoreleasePool::getInstance(), &inner.autoreleasePool());
        EXPECT_EQ(engine::TextRasterizer::getInstance(), &inner.textRasterizer());
        EXPECT_EQ(&engine::DecodeBudget::shared(), &inner.decodeBudget());
        EXPECT_EQ(engine::DecodePool::getInstance(), inner.decodePool());
    }
    EXPECT_EQ(&Engine::get(), &outer);
    // The outer engine still has the same director as before, not a new one made on demand.
    EXPECT_EQ(Director::getInstance(), outerDirector);
}

TEST(EngineTest, EachEngineHasItsOwnServicesAndState) {
    Engine& outer = Engine::get();
    // A quarter of red differs from the default, so a colour carried over into the inner engine
    // would show.
    engine::glClearColor(0.25f, 0.0f, 0.0f, 1.0f);
    outer.programState<JournalState>();
    {
        Engine inner;
        EXPECT_EQ(engine::getClearColor().r, 0.0f) << "a new engine starts from the defaults";
        EXPECT_EQ(inner.programState<JournalState>().journal, nullptr);
        EXPECT_NE(&inner.programState<JournalState>(), &outer.programState<JournalState>());
        // Asking twice must give the same object, otherwise the journal set through one call would
        // be missing at the next.
        EXPECT_EQ(&inner.programState<JournalState>(), &inner.programState<JournalState>())
            << "one object of a type per engine";
    }
    EXPECT_EQ(engine::getClearColor().r, 0.25f);
    // The outer engine lives on after this test, so its colour is set back for the tests that
    // follow.
    engine::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

TEST(EngineTest, DestructionEndsTheScenesWhileTheDirectorIsThereAndTheClientFirst) {
    Journal journal;
    // The journal, the script and the flag are used by things the engine owns and are read after
    // it has gone, so they are declared outside its block.
    engine::network::TransferScript script;
    bool answered = false;
    {
        Engine doomed;
        doomed.programState<JournalState>().journal = &journal;
        Director* director = Director::getInstance();
        director->setOpenGLView(engine::GLView::createHeadless());
        director->runWithScene(JournalScene::create(journal));
        director->mainLoop(1.0f / 60);

        // The client takes over the transport, but the script stays with the test, which can still
        // ask it after the client's end.
        auto* client = engine::network::HttpClient::createInstance(
            std::make_unique<engine::network::ScriptedHttpTransport>(script));
        auto* request = new engine::network::HttpRequest();
        request->setUrl("http://127.0.0.1:1/never");
        request->setRequestType(engine::network::HttpRequest::Type::GET);
        request->setResponseCallback([&answered](auto*, auto*) { answered = true; });
        client->send(request);
        // Gives up the reference that came with new; the transfer must go on without it.
        request->release();
        director->mainLoop(1.0f / 60);
        // Makes sure that a transfer is really under way, as otherwise there would be nothing to
        // abandon when the engine goes.
        ASSERT_EQ(script.runningCount(), 1u);
    }
    EXPECT_TRUE(script.isShutDown()) << "the client went with its engine";
    EXPECT_FALSE(answered) << "a transfer abandoned at the end is not answered";
    // The order is the point: the scene exits while it can still reach the director, and the
    // program state goes after that. The extra brackets keep the macro from taking the comma in
    // the list for one between its arguments.
    EXPECT_EQ(journal, (Journal{"scene exits, director there", "program state goes"}));
}

TEST(EngineTest, AnApplicationMadeWhereAnEngineRunsUsesItAndLeavesIt) {
    Journal journal;
    {
        Engine running;
        running.programState<JournalState>().journal = &journal;
        {
            // Declared inside the block of the running engine, so the application ends first and
            // the engine can be looked at afterwards.
            TestApplication application;
            EXPECT_EQ(&application.getEngine(), &running);
            EXPECT_EQ(engine::Application::getInstance(), &application);
        }
        EXPECT_EQ(engine::Application::getInstance(), nullptr);
        EXPECT_EQ(&Engine::get(), &running);
        EXPECT_TRUE(journal.empty()) << "the engine outlives the application that did not make it";
    }
    // With the application long gone, the note comes from the end of the engine itself.
    EXPECT_EQ(journal, Journal{"program state goes"});
}

TEST(EngineTest, DestroyingTheDirectorLeavesTheRestOfTheEngine) {
    Engine engineObject;
    // Makes sure that there is a director to destroy.
    Director::getInstance();
    // The path need not exist; it only marks the file service, so that a new one made along with
    // the director would be noticed.
    engine::FileUtils::getInstance()->setResourceRoot("/nowhere");
    Director::destroyInstance();
    // This has to come before the next line, where getInstance makes a new director.
    EXPECT_EQ(Director::peekInstance(), nullptr);
    EXPECT_NE(Director::getInstance(), nullptr);
    EXPECT_EQ(&Director::getInstance()->getEngine(), &engineObject);
    EXPECT_EQ(engine::FileUtils::getInstance()->getResourceRoot(), "/nowhere");
}

}  // namespace
