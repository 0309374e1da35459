#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/AffineTransform.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class ChildIndex;
class Engine;

// A node of the scene graph. It owns its children (retained), which are kept ordered by local
// z-order and then by order of arrival; that order is the drawing order, and later-drawn nodes
// receive input first. Geometry: `position` is where the anchor point sits in the parent's space;
// scale and rotation (degrees, positive turns clockwise on screen) pivot about the anchor point.
// Layers and scenes ignore the anchor point for their position (their position is their lower-left
// corner) but still pivot about it.
//
// Drawing skips any subtree whose bounds lie wholly outside the window. A node with many children
// keeps a spatial index of their bounds, so drawing a huge canvas costs what is in view.
class Node : public Ref {
  public:
    static Node* create();
    ~Node() override;

    virtual bool init();

    // --- Children -------------------------------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    void removeChild(Node* child);
    void removeFromParent();
    void removeAllChildren();
    // Children in drawing order.
    const std::vector<Node*>& getChildren() const { return _children; }
    std::size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    // The scene this node belongs to, or null when it is not in one.
    virtual Scene* getScene() const;
    // The engine object that runs this node's scenes and owns the services it uses (the director,
    // caches, files, the HTTP client): the current one.
    Engine& getEngine() const;
    void setLocalZOrder(int localZOrder);
    int getLocalZOrder() const { return _localZOrder; }
    std::uint64_t getOrderOfArrival() const { return _orderOfArrival; }

    // --- Geometry -------------------------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setScale(float scale);
    void setScaleX(float scaleX);
    void setScaleY(float scaleY);
    // The uniform scale; only meaningful when both axes have the same scale.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }
    void setIgnoreAnchorPointForPosition(bool ignore);

    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The content rectangle (0, 0, content size) in the parent's space.
    Rect getBoundingBox() const;

    // --- Appearance -----------------------------------------------------------------------------
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    virtual void setOpacity(std::uint8_t opacity);
    std::uint8_t getOpacity() const { return _opacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _color; }

    // --- Life cycle -----------------------------------------------------------------------------
    // Called when the node (and its subtree) joins a running scene: resumes its scheduled
    // update, actions and event listeners.
    virtual void onEnter();
    // Called when the node leaves the running scene: pauses what onEnter resumed.
    virtual void onExit();
    // Stops actions and the scheduled update of the whole subtree (a node that is discarded).
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // --- Per-frame work -------------------------------------------------------------------------
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float deltaSeconds);

    Action* runAction(Action* action);
    void stopAllActions();
    std::size_t getNumberOfRunningActions() const;

    EventDispatcher* getEventDispatcher() const;
    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;

    // --- Drawing --------------------------------------------------------------------------------
    // Draws this subtree. `parentToWorld` maps the parent's space to window points; `viewInWorld`
    // is the visible window rectangle.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld, const Rect& viewInWorld);
    // Draws the node's own content (not its children) with the given node-to-world map.
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);
    // The rectangle this node itself draws into, in its own space; empty for nodes that draw
    // nothing.
    virtual Rect getDrawBounds() const;
    // The bounds of everything this subtree draws, in the parent's space.
    Rect getSubtreeBoundsInParent() const;
    // False when neither the node nor any descendant draws anything.
    bool hasDrawableContent() const;
    // False when the node's own content, drawn, is known to leave every pixel as it was (a
    // picture without one visible pixel): drawing passes over it, while its bounds still count
    // for everything else. Asked again only when the node's bounds are marked dirty.
    virtual bool showsOwnContent() const { return true; }
    // False when nothing in the subtree shows: drawing does not visit it at all.
    bool hasVisibleContent() const;

  protected:
    Node();
    // Invalidates the cached bounds of this node and its ancestors, after the node's own content
    // or local transform changed.
    void markBoundsDirty();
    void markTransformDirty();
    // Draws children of negative z-order, then the node, then the others; only what may be in view.
    void visitChildrenAndSelf(Renderer& renderer, const AffineTransform& nodeToWorld,
                              const Rect& viewInWorld);

  private:
    friend class ChildIndex;
    friend class EventDispatcher;

    void insertChild(Node* child);
    void detachChild(std::size_t index, bool cleanupChild);
    void childOrderChanged();
    void updateLocalBounds() const;
    // The subtree bounds of `child` (one of the children) may have changed; the ancestors hear
    // of it through this node in turn.
    void noteChildBoundsChanged(Node* child);
    // A node with a child index notes which children changed instead of counting all of them
    // again; false when the change may move the node's own bounds (then they are taken whole).
    bool updateChangedChildBounds() const;
    void forgetChangedChildren() const;

    Node* _parent = nullptr;
    std::vector<Node*> _children;
    int _localZOrder = 0;
    std::uint64_t _orderOfArrival = 0;

    Vec2 _position;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    Vec2 _anchorPoint;
    Size _contentSize;
    bool _ignoreAnchorPointForPosition = false;

    mutable AffineTransform _transform;
    mutable bool _transformDirty = true;
    // Union of this node's own draw bounds and its children's bounds, in this node's space.
    mutable Rect _localBounds;
    mutable bool _localBoundsDirty = true;
    mutable bool _localHasContent = false;
    mutable bool _localHasVisibleContent = false;
    mutable std::unique_ptr<ChildIndex> _childIndex;
    // Children whose bounds changed since the bounds were last taken (only with a child index and
    // while the bounds are not dirty as a whole), and whether this node stands in its parent's.
    mutable std::vector<Node*> _childrenWithNewBounds;
    mutable bool _newBoundsNoted = false;

    bool _visible = true;
    std::uint8_t _opacity = 255;
    Color3B _color = Color3B::WHITE;
    bool _running = false;
    // Listeners registered for this node with any dispatcher, so that the dispatcher passes the
    // many nodes without any at once, without looking them up.
    std::uint32_t _eventListenerCount = 0;
};

}  // namespace engine
