#pragma once

#include "engine/scene/Node.h"

namespace velnorzui {

// An invisible child of a screen built from a document that tells the shared BrowsingHistory when
// the screen is first shown: a newly opened screen clears the screens ahead, as a web browser's
// new page does, unless forward or refresh opened it.
class ScreenEntryWatch : public engine::Node {
  public:
    static ScreenEntryWatch* create();
    void onEnter() override;

  private:
    ScreenEntryWatch() = default;
    bool _entered = false;
};

}  // namespace velnorzui
