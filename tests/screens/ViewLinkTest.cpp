/*
 * Checks the rectangle that can follow an address as "#view=x,y,width,height", both when reading
 * and when writing it. Tables of good and bad fragments go straight to parseViewFragment, without
 * the '#'. Whole links go through splitViewLink, and links made by viewLinkFor are read back
 * through it. A refused fragment gives an empty optional.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screens/ViewLink.h"

namespace {

using engine::Rect;
using velnorzui::parseViewFragment;
using velnorzui::splitViewLink;
using velnorzui::viewLinkFor;

// Numbers may have a minus sign, an exponent in either case, or a bare leading or trailing dot:
// ".5,5.,3,4" reads as 0.5, 5, 3, 4. A magnitude of 1e9 is still accepted; the next test refuses
// 1e10.
TEST(ViewLinkTest, FragmentsOfFourPlainNumbersWithAPositiveSizeAreRead) {
    struct Case {
        const char* fragment;
        Rect view;
    };
    const Case cases[] = {
        {"view=0,0,960,640", Rect(0, 0, 960, 640)},
        {"view=-12.5,7.25,100,50", Rect(-12.5f, 7.25f, 100, 50)},
        {"view=1e3,-2E2,0.5,1.5e-2", Rect(1000, -200, 0.5f, 0.015f)},
        {"view=.5,5.,3,4", Rect(0.5f, 5, 3, 4)},
        {"view=1000000000,-1000000000,1000000000,1", Rect(1.0e9f, -1.0e9f, 1.0e9f, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const std::optional<Rect> view = parseViewFragment(c.fragment);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(view.has_value());
        EXPECT_FLOAT_EQ(view->origin.x, c.view.origin.x);
        EXPECT_FLOAT_EQ(view->origin.y, c.view.origin.y);
        EXPECT_FLOAT_EQ(view->size.width, c.view.size.width);
        EXPECT_FLOAT_EQ(view->size.height, c.view.size.height);
    }
}

// A negative origin is fine, but width and height must be above zero after conversion to float:
// 1e-60 is positive as a double yet becomes 0. Spaces, '+', hex, nan and inf are refused although
// strtod would take them, so a plain strtod call is not enough. The whole text must be used up,
// hence the rows with a trailing 'x', comma or newline.
TEST(ViewLinkTest, BadFragmentsAreRefused) {
    const char* const cases[] = {
        "",
        "view=",
        "view=1,2,3",
        "view=1,2,3,4,5",
        "view=1,2,3,",
        "view=,1,2,3",
        "view=1,,2,3",
        "view=a,b,c,d",
        "view=1,2,3,4x",
        "view= 1,2,3,4",
        "view=1 ,2,3,4",
        "view=+1,2,3,4",
        "view=0x10,2,3,4",
        "view=nan,0,10,10",
        "view=0,0,NaN,10",
        "view=inf,0,10,10",
        "view=0,0,10,-inf",
        "view=0,0,0,10",
        "view=0,0,10,0",
        "view=0,0,-10,10",
        "view=0,0,10,-0.5",
        "view=0,0,-0,10",
        "view=0,0,1e-60,10",  // a size that is no size as a float
        "view=1e10,0,10,10",
        "view=0,0,10,1e300",
        "view=0,0,10,1e999",
        "View=0,0,10,10",
        "view:0,0,10,10",
        "zoom=0,0,10,10",
        "view=0;0;10;10",
        "view=1,2,3,4\n",
    };
    for (const char* fragment : cases) {
        SCOPED_TRACE(fragment);
        EXPECT_FALSE(parseViewFragment(fragment).has_value());
    }
}

// A '#' may belong to a file name, so only "#view=" ends the address:
// "/home/me/my#screen.json#view=1,2,3,4" keeps its first '#'.
TEST(ViewLinkTest, LinksSplitAtTheirLastViewFragmentOnly) {
    struct Case {
        const char* link;
        const char* address;
        bool hasView;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a.json#view=1,2,3,4", "http://127.0.0.1:8080/a.json", true},
        {"data/root_screen.json#view=1,2,3,4", "data/root_screen.json", true},
        {"/home/me/my#screen.json#view=1,2,3,4", "/home/me/my#screen.json", true},
        {"http://example.org/a#section", "http://example.org/a#section", false},
        {"my#file.json", "my#file.json", false},
        {"http://example.org/a.json", "http://example.org/a.json", false},
        // A refused view is dropped; the address stays without it.
        {"http://example.org/a.json#view=1,2,-3,4", "http://example.org/a.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const velnorzui::ViewLink link = splitViewLink(c.link);
        EXPECT_EQ(link.address, c.address);
        EXPECT_EQ(link.view.has_value(), c.hasView);
    }
}

// The comparison is exact, so the written text needs enough digits to give back the same float.
// Six significant digits would lose 12345.678f; nine are enough for a float.
TEST(ViewLinkTest, AWrittenLinkReadsBackAsTheSameView) {
    const Rect views[] = {Rect(0, 0, 960, 640), Rect(-123.456f, 7.0e-3f, 0.3333333f, 12345.678f),
                          Rect(1.0e8f, -9.99e8f, 3.0e-4f, 2.5f)};
    for (const Rect& view : views) {
        const std::string link = viewLinkFor("http://127.0.0.1:1/s.json", view);
        SCOPED_TRACE(link);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(link.rfind("http://127.0.0.1:1/s.json#view=", 0), 0u);
        const velnorzui::ViewLink read = splitViewLink(link);
        ASSERT_TRUE(read.view.has_value());
        EXPECT_EQ(read.view->origin.x, view.origin.x);
        EXPECT_EQ(read.view->origin.y, view.origin.y);
        EXPECT_EQ(read.view->size.width, view.size.width);
        EXPECT_EQ(read.view->size.height, view.size.height);
    }
}

}  // namespace
