#pragma once

#include <string>

namespace bench {

// A Deep Zoom pyramid of a 40,000 x 40,000 picture, cut by `vips dzsave` (254-pixel JPEG tiles,
// overlap 1) into root/data/giga.dzi and root/data/giga_files, and a screen document with one
// pyramid widget of it: the picture centred on the canvas origin at scale 1, the view on its
// middle at zoom 0.5, so that the scripted wheel zoom crosses from one level to the next. The
// picture is made cheaply: a 2,500 x 2,500 pattern of coordinates enlarged 16 times on its way into
// dzsave, never held whole.
class GigapixelPyramid {
  public:
    static constexpr int kSide = 40000;

    // Writes both under `root` (prepared by GeneratedDocuments); returns the document's resource
    // name, or an empty string with the reason in `error`. Takes about a minute.
    static std::string write(const std::string& root, std::string& error);
};

}  // namespace bench
