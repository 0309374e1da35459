#pragma once

#include <optional>
#include <string>

#include "engine/math/Rect.h"

namespace velnorzui {

// A link to a place on a screen: the screen's address (a URL or a path) followed by
// "#view=x,y,w,h", the canvas rectangle to show (origin at its lower left, as `setViewRect` takes
// it). Such links are what "Copy link to this view" puts on the clipboard and what the command
// line and the address field open.

struct ViewLink {
    // The address without the view fragment.
    std::string address;
    // The view the link names; empty when it names none or its fragment is refused.
    std::optional<engine::Rect> view;
};

// Numbers in a view fragment must be finite and no larger than this in magnitude; a width or
// height must be positive. Beyond it float arithmetic of the view loses every detail anyway.
inline constexpr double kLargestViewLinkNumber = 1.0e9;

// The rectangle of a fragment "view=x,y,w,h" (the text after '#'), or nothing when it is not one:
// four plain decimal numbers separated by commas, nothing else.
std::optional<engine::Rect> parseViewFragment(const std::string& fragment);

// Splits a link at its last '#' when what follows begins with "view="; a refused view is dropped,
// the address kept. Anything else is an address without a view, '#' and all.
ViewLink splitViewLink(const std::string& link);

// "address#view=x,y,w,h" with numbers that read back as the same floats.
std::string viewLinkFor(const std::string& address, const engine::Rect& view);

}  // namespace velnorzui
