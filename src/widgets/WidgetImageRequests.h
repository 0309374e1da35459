#pragma once

#include <string>

#include "net/PictureLoader.h"

namespace velnorzui {

class ZUINode;

// The way a widget on a remote screen asks the picture loader (see loadPicture) for a picture by
// URL. A URL whose texture is alive in the director's texture cache is not fetched: `arrival` runs
// at once with that texture. A URL already on its way for another widget of the same scene is not
// fetched again either: `arrival` joins that fetch. Otherwise the picture is fetched for `widget`
// (in line by its standing, see picturePriority, `finerLevels` above the widget's coarsest level;
// dropped before it starts once the widget or its scene is gone), and `arrival` runs from the
// scene's response queue with the new texture, or with null when the bytes do not decode. A
// failed or refused transfer never calls `arrival`.
//
// `arrival` runs on the main thread and only while `widget` exists. `widget` must be attached.
//
// A widget that gives `dropped` lets the fetch follow the view: it keeps its place by the most
// urgent waiting widget's standing, and once none of its widgets is near the view any more (see
// ZUINode::isNearView) it is dropped, its transfer abandoned unless nearly done (a picture whose
// response has come is not decoded or uploaded either), and `dropped` runs instead of `arrival`
// (while the widget exists), so the widget may ask again when it comes back, which the disk cache
// answers. Widgets that go away call `reviewImageRequestsSoon`.
void requestWidgetImage(const std::string& url, ZUINode* widget, ImageArrival arrival,
                        ImageDropped dropped = {}, int finerLevels = 0);

// The fetches of widgets that left the view are looked at once more at the end of the frame.
void reviewImageRequestsSoon();

}  // namespace velnorzui
