#pragma once

#include <string>
#include <vector>

#include "publish/OutputFolder.h"

namespace velnorzui::publish {

// One thumbnail on a contact sheet: the published thumbnail (a site path) and the box it is drawn
// into, in the sheet's pixels from its top left.
struct SheetPicture {
    std::string thumbnail;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A contact sheet of `width` x `height` pixels over the screen's background colour with the
// thumbnails drawn into their boxes: the far picture of one block of a folder's grid. JPEG bytes;
// empty when it cannot be made. Safe to call from several threads at once.
std::string makeContactSheet(const OutputFolder& output, int width, int height,
                             const std::vector<SheetPicture>& pictures);

}  // namespace velnorzui::publish
