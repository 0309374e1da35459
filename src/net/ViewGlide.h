#pragma once

namespace velnorzui {

class Navigate2D;

// How far the scene's view still has to glide to where input sent it: the distance from the
// shown view's centre to the target view's centre in shown view widths, plus the zoom still to
// go as a factor above one (0.5 for a zoom to one and a half times, either way). The view covers
// about a tenth of it each frame, so it also says how fast the view moves: in view widths per
// second, about nine times this at sixty frames a second.
float glideStillToGo(const Navigate2D& scene);

// The user's pan or zoom sweeps the view faster than anyone looks at what goes by: pictures wanted
// meanwhile wait (see loadPicture). A glide to a chosen view (a jump, back, a found label) is
// never fast in this sense (it moves the view itself, its target staying where the view is): it
// goes where the user wants to look, and what it brings near is wanted at once. A scene that is
// not the one running does not glide.
bool glidesFast(const Navigate2D& scene);

}  // namespace velnorzui
