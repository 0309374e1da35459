#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"

namespace engine {
class Texture2D;
}

namespace velnorzui {

class ZUINode;

// The picture, or null when its bytes did not decode. Runs on the main thread, only while the
// widget that asked exists.
using ImageArrival = std::function<void(engine::Texture2D* texture)>;
// The picture was given up because its widget left the view; the widget may ask again.
using ImageDropped = std::function<void()>;

// Where a picture's bytes come from: fetched by URL, or read from a file its widget already
// checked is inside the data folder. Never guessed from the location: a remote document's
// picture is fetched whatever it names.
enum class PictureSource { Http, File };

// What a widget wants: one picture, where it lies and what it is to the widget.
struct PictureWish {
    std::string location;
    PictureSource source = PictureSource::Http;
    // Attached; the picture is the widget's for as long as it exists.
    ZUINode* widget = nullptr;
    // The picture's centre in the widget's parent's space (the canvas), for its place in line.
    engine::Vec2 centre;
    // See PictureStanding::finerLevels.
    int finerLevels = 0;
    ImageArrival arrival;
    // A widget that gives this lets the picture follow the view: it is dropped once the widget is
    // no longer near the view (see ZUINode::isNearView), and `dropped` runs instead of `arrival`.
    ImageDropped dropped;
    // A widget that decides itself when it no longer wants the picture sets this flag (on the main
    // thread): the picture is then dropped wherever it is, without a word. Such a wish has a fetch
    // of its own.
    std::shared_ptr<std::atomic<bool>> withdrawn;
};

// The one way from a picture's location to its texture: the texture cache (a picture whose texture
// is alive there arrives at once); then, for a URL, one fetch per URL and scene that every widget
// waiting for it joins, through the HTTP client (its disk cache and transfers), the decoders, the
// upload and the scene's response queue; for a file, the decoders reading it and the upload.
// The HTTP client takes the picture in line by its standing (picturePriority), worked out again
// from where its widgets are whenever it picks requests; later steps keep the order in which the
// responses came. A picture whose widgets all left, or were destroyed, is dropped at the step it
// has reached: before its transfer, by cancelling the transfer unless it is nearly done, or before
// its decode and upload. A picture wanted over HTTP while the view glides fast (glidesFast), which
// nobody could look at, is not sent until the glide slows down, and then only if its widget is
// still near the view (else its `dropped` runs). Main thread.
void loadPicture(PictureWish wish);

// The pictures whose widgets left the view are looked at once more at the end of the frame.
void reviewPicturesSoon();

}  // namespace velnorzui
