#pragma once

namespace velnorzui {

// Where a wanted picture stands with respect to the view: what puts it in line (see
// picturePriority) in the HTTP client's waiting room and so in the order its transfer starts; the
// decoders, the upload and the scene's queue then keep the order in which responses arrive.
struct PictureStanding {
    // From the picture's centre to the view's centre, in view widths.
    double viewWidthsFromCentre = 0.0;
    // Levels of detail above the coarsest one its widget shows: 0 for the coarsest (a feed's
    // thumbnail, a pyramid's overview), 1 for the next finer, and so on.
    int finerLevels = 0;
    // The widget meets the view itself, not only the ring around it (ZUINode::isInView).
    bool inView = true;
};

// The HTTP priority of a picture (lower goes first), always behind screen documents: pictures in
// view before those only near it; among those, coarser levels before finer ones; among those,
// the nearest the view's centre first. So the whole view comes coarse at once, then sharpens from
// the middle out, and the ring around the view comes last.
double picturePriority(const PictureStanding& standing);

}  // namespace velnorzui
