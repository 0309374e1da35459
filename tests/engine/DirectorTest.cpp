/*
 * Steps a director through scene changes and checks the order in which scenes enter, exit and are
 * destroyed. Each scene writes these moments into a journal that the fixture owns, and tests empty
 * it between steps to compare one change at a time. Changes are requested first and take effect
 * when a frame is stepped.
 */
#include <string>
#include <vector>

#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Scene;

// Points to the fixture's list while a test runs; scenes write through it without a null check, so
// none may outlive it.
std::vector<std::string>* journal = nullptr;

// A scene that writes its entries, exits and destruction into the journal.
class JournalScene : public Scene {
  public:
    static JournalScene* create(const std::string& name) {
        auto* scene = new JournalScene(name);
        scene->init();
        // The scene is handed over autoreleased, so it lives on only if the director retains it.
        scene->autorelease();
        return scene;
    }
    ~JournalScene() override { journal->push_back("delete " + _name); }
    void onEnter() override {
        Scene::onEnter();
        journal->push_back("enter " + _name);
    }
    void onExit() override {
        journal->push_back("exit " + _name);
        Scene::onExit();
    }

  private:
    explicit JournalScene(std::string name) : _name(std::move(name)) {}
    std::string _name;
};

class DirectorTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        journal = &entries;
    }
    // The base goes first because scenes destroyed during its teardown still write to the journal.
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        journal = nullptr;
    }
    std::vector<std::string> takeEntries() {
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::string> entries;
};

using Entries = std::vector<std::string>;

TEST_F(DirectorTest, SceneChangesTakeEffectInTheNextFrameOldExitingFirst) {
    director()->runWithScene(JournalScene::create("a"));
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    stepFrames(1);
    EXPECT_EQ(takeEntries(), (Entries{"enter a"}));

    director()->pushScene(JournalScene::create("b"));
    EXPECT_TRUE(entries.empty());
    stepFrames(1);
    EXPECT_EQ(takeEntries(), (Entries{"exit a", "enter b"}));
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
}

TEST_F(DirectorTest, ScenesThatLeaveTheStackAreReleased) {
    director()->runWithScene(JournalScene::create("a"));
    // Pushed before any frame has run, so both requests are settled in the same step.
    director()->pushScene(JournalScene::create("b"));
    stepFrames(1);
    director()->pushScene(JournalScene::create("c"));
    stepFrames(1);
    takeEntries();

    director()->popScene();
    stepFrames(1);
    EXPECT_EQ(takeEntries(), (Entries{"exit c", "delete c", "enter b"}));

    director()->replaceScene(JournalScene::create("d"));
    stepFrames(1);
    EXPECT_EQ(takeEntries(), (Entries{"exit b", "delete b", "enter d"}));

    director()->pushScene(JournalScene::create("e"));
    stepFrames(1);
    takeEntries();
    director()->popToRootScene();
    stepFrames(1);
    const Entries home = takeEntries();
    // The stack is a, d, e. Scene d already exited when e was pushed, so it is deleted without a
    // second exit.
    EXPECT_EQ(home, (Entries{"delete d", "exit e", "delete e", "enter a"}));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(DirectorTest, PoppingTheLastSceneEndsTheDirector) {
    director()->runWithScene(JournalScene::create("a"));
    stepFrames(1);
    director()->popScene();
    // The director ends in the next frame, once the last scene has exited.
    EXPECT_FALSE(director()->hasEnded());
    stepFrames(1);
    EXPECT_TRUE(director()->hasEnded());
    EXPECT_EQ(takeEntries(), (Entries{"enter a", "exit a", "delete a"}));
}

}  // namespace
