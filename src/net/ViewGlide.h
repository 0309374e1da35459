#pragma once

namespace velnorzui {

class Navigate2D;

// How far the scene's view still has to glide to where input sent it: the distance from the
// shown view's centre to the target view's centre in shown view widths, plus the zoom still to
// go as a factor above one (0.5 for a zoom to one and a half times, either way). The view covers
// about a tenth of it each frame, so it also says how fast the view moves: in view widths per
// second, about nine times this at sixty frames a second.
float glideStillToGo(const Navigate2D& scene);

// The view moves too fast for what it passes to be seen: pictures wanted meanwhile wait (see
// loadPicture). A scene that is not the one running does not glide.
bool glidesFast(const Navigate2D& scene);

}  // namespace velnorzui
