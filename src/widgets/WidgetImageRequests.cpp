/*
 * Packs a widget's request for a picture into one wish, with the widget's position as it is at the
 * call, and hands that to the picture loader to carry out.
 */
#include "widgets/WidgetImageRequests.h"

#include <utility>

#include "navigation/ZUINode.h"

namespace velnorzui {

void reviewImageRequestsSoon() {
    reviewPicturesSoon();
}

void requestWidgetImage(const std::string& url, ZUINode* widget, ImageArrival arrival, ImageDropped dropped,
                        int finerLevels) {
    PictureWish wish;
    wish.location = url;
    wish.widget = widget;
    wish.centre = widget->getPosition();
    wish.finerLevels = finerLevels;
    wish.arrival = std::move(arrival);
    wish.dropped = std::move(dropped);
    loadPicture(std::move(wish));
}

}  // namespace velnorzui
