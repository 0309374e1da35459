/*
 * Checks the opacity that a chrome fade gives over time, without a scene or a window. A fade is
 * begun, then moved on by advance(), whose result says whether the window has to be drawn again.
 * The first advance with time in it only shows the starting opacity, and later ones change it at a
 * steady rate. A fade that reaches its end rests there until another is begun.
 */
#include "navigation/HandOverFade.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velnorzui::HandOverFade;

constexpr float kFrame = 1.0f / 60.0f;

enum class Start { FadeInFromNothing, FadeInFromHalf, FadeInFromOpaque, FadeOutFromOpaque, FadeOutMidwayIn };

HandOverFade startedAs(Start start) {
    HandOverFade fade;
    switch (start) {
        case Start::FadeInFromNothing:
            fade.fadeInFrom(0.0f);
            break;
        case Start::FadeInFromHalf:
            fade.fadeInFrom(0.5f);
            break;
        case Start::FadeInFromOpaque:
            fade.fadeInFrom(1.0f);
            break;
        case Start::FadeOutFromOpaque:
            fade.fadeOut();
            break;
        case Start::FadeOutMidwayIn:
            // The first advance is absorbed by the start, so a further 0.4 of the full time brings
            // the opacity to 0.4. The fade out then begins there instead of jumping to 1.
            fade.fadeInFrom(0.0f);
            fade.advance(kFrame);
            fade.advance(HandOverFade::kSeconds * 0.4f);
            fade.fadeOut();
            break;
    }
    return fade;
}

TEST(HandOverFadeTest, FadesRunOverAQuarterSecondFromWhereTheyStartAndThenRest) {
    // The seconds count from after the absorbed first frame. The rate is the same from any start:
    // from 0.5, 0.125 s adds 0.125 / 0.25 = 0.5 and the fade is done; from 0.4 downward, 0.05 s
    // takes off 0.2.
    const struct {
        const char* name;
        Start start;
        float atStart;
        float seconds;
        float after;
        bool stillFading;
    } cases[] = {
        {"in, the hand-over frame itself", Start::FadeInFromNothing, 0.0f, 0.0f, 0.0f, true},
        {"in, halfway", Start::FadeInFromNothing, 0.0f, 0.125f, 0.5f, true},
        {"in, done", Start::FadeInFromNothing, 0.0f, 0.25f, 1.0f, false},
        {"in, long after", Start::FadeInFromNothing, 0.0f, 2.0f, 1.0f, false},
        {"in from a half-shown chrome", Start::FadeInFromHalf, 0.5f, 0.125f, 1.0f, false},
        {"in from an opaque chrome: nothing to do", Start::FadeInFromOpaque, 1.0f, 0.0f, 1.0f, false},
        {"out, halfway", Start::FadeOutFromOpaque, 1.0f, 0.125f, 0.5f, true},
        {"out, done", Start::FadeOutFromOpaque, 1.0f, 0.3f, 0.0f, false},
        {"out from where a fade in was", Start::FadeOutMidwayIn, 0.4f, 0.05f, 0.2f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandOverFade fade = startedAs(c.start);
        EXPECT_NEAR(fade.opacity(), c.atStart, 1e-4f);
        // The frame step right after the fade begins leaves it where it starts.
        fade.advance(kFrame);
        EXPECT_NEAR(fade.opacity(), c.atStart, 1e-4f);
        // In frames, as the screen's frame steps move it on.
        float left = c.seconds;
        // 0.125 s makes seven whole frames and one half frame. The small bound keeps the rounding
        // left by repeated subtraction from adding another step.
        while (left > 1e-6f) {
            const float step = left < kFrame ? left : kFrame;
            fade.advance(step);
            left -= step;
        }
        EXPECT_NEAR(fade.opacity(), c.after, 1e-3f);
        EXPECT_EQ(fade.isFading(), c.stillFading);
    }
}

TEST(HandOverFadeTest, ATapShowsTheChromeAtOnceAndAFrameWithoutTimeChangesNothing) {
    HandOverFade fade;
    EXPECT_FLOAT_EQ(fade.opacity(), 1.0f) << "a screen's chrome is opaque unless it fades";
    fade.fadeInFrom(0.0f);
    // A step without time must not use up the absorbed first frame: the next advance still leaves
    // the opacity at 0, and only the one after it raises it.
    EXPECT_FALSE(fade.advance(0.0f));
    EXPECT_TRUE(fade.advance(kFrame)) << "the window is drawn again while the start shows";
    EXPECT_FLOAT_EQ(fade.opacity(), 0.0f);
    EXPECT_TRUE(fade.advance(kFrame));
    EXPECT_GT(fade.opacity(), 0.0f);
    fade.showAtOnce();
    EXPECT_FLOAT_EQ(fade.opacity(), 1.0f);
    EXPECT_FALSE(fade.isFading());
    EXPECT_FALSE(fade.advance(kFrame)) << "at rest a frame costs nothing";
}

}  // namespace
