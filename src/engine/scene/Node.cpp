/*
 * Keeps the tree of nodes with their transforms and cached bounds, and draws the parts that may be
 * in view. Geometry setters mark caches dirty and pass the news up the parent chain; transforms
 * and bounds are worked out again when next asked for. Drawing goes down from visit through
 * visitChildrenAndSelf, which brings the bounds up to date before it culls by them. The child list
 * stays sorted in drawing order, and the child index refers to positions in it. Entering and
 * leaving a running scene resumes and pauses updates and actions through the director's services.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/ChildIndex.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// What a node shows changed: the next frame draws it.
void notePictureChanged() {
    if (Director* director = Director::peekInstance()) {
        director->getFrameDemand().noteChange();
    }
}

// A strict order without ties between siblings, since arrival numbers tell equal z-orders apart.
// insertChild sorts by it and updateChangedChildBounds searches by it, so a node whose keys change
// has to be inserted into its parent's list again.
bool drawsBefore(const Node* a, const Node* b) {
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}
}  // namespace

// [SECTION] Creation and destruction ----------------------------------------------------------------

Node::Node() = default;

Node* Node::create() {
    auto* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool Node::init() {
    return true;
}

Node::~Node() {
    // Children retained elsewhere outlive this node, so their parent pointer is cleared before the
    // release. The dispatcher, scheduler and action manager then drop what they hold under this
    // node's address.
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    if (Director* director = Director::peekInstance()) {
        director->getEventDispatcher()->removeEventListenersForTarget(this);
        director->getScheduler()->unscheduleUpdate(this);
        director->getActionManager()->removeAllActionsFromTarget(this);
    }
}

// [SECTION] Children ----------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    addChild(child, child != nullptr ? child->_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    assert(child != nullptr && "addChild with a null child");
    assert(child->_parent == nullptr && "addChild of a node that already has a parent");
    assert(child != this && "a node cannot be its own child");
    if (child == nullptr || child->_parent != nullptr || child == this) {
        return;
    }
    child->retain();
    child->_parent = this;
    child->_localZOrder = localZOrder;
    // Both sort keys must be set before insertChild compares them.
    child->_orderOfArrival = getEngine().nextOrderOfArrival();
    insertChild(child);
    if (_running) {
        child->onEnter();
    }
}

void Node::insertChild(Node* child) {
    // Children stay sorted by drawing order; most additions land at the end.
    if (_children.empty() || !drawsBefore(child, _children.back())) {
        _children.push_back(child);
    } else {
        // With z-orders 0, 0, 5 in the list, a child of z-order 2 goes to index 2, just before the
        // 5.
        auto position = std::upper_bound(_children.begin(), _children.end(), child, drawsBefore);
        _children.insert(position, child);
    }
    childOrderChanged();
}

void Node::childOrderChanged() {
    // The child index refers to children by position, and an insertion or removal shifts
    // positions, so bounds and index are taken whole again instead of being patched child by
    // child.
    markBoundsDirty();
}

void Node::detachChild(std::size_t index, bool cleanupChild) {
    Node* child = _children[index];
    if (child->_running) {
        child->onExit();
    }
    // onExit only pauses the child's update and actions; cleanup removes them, so they do not
    // resume if the child is added somewhere again.
    if (cleanupChild) {
        child->cleanup();
    }
    // onExit may have changed the children; find the child again.
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) {
        _children.erase(it);
    }
    child->_parent = nullptr;
    childOrderChanged();
    // The release may destroy the child, so it comes after childOrderChanged, which can still
    // write to the child through the list of changed children.
    child->release();
}

void Node::removeChild(Node* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) {
        detachChild(static_cast<std::size_t>(it - _children.begin()), true);
    }
}

void Node::removeFromParent() {
    if (_parent != nullptr) {
        _parent->removeChild(this);
    }
}

void Node::removeAllChildren() {
    while (!_children.empty()) {
        detachChild(_children.size() - 1, true);
    }
}

Scene* Node::getScene() const {
    const Node* node = this;
    while (node->_parent != nullptr) {
        node = node->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::setLocalZOrder(int localZOrder) {
    if (_localZOrder == localZOrder) {
        return;
    }
    _localZOrder = localZOrder;
    if (_parent != nullptr) {
        if (Director* director = Director::peekInstance()) {
            director->getEventDispatcher()->noteDrawingOrderChanged();
        }
        auto& siblings = _parent->_children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        // A new arrival number puts the node after its siblings of the same z-order, as if it had
        // just been added.
        _orderOfArrival = getEngine().nextOrderOfArrival();
        _parent->insertChild(this);
    }
}

// [SECTION] Geometry ----------------------------------------------------------------------------------

void Node::markTransformDirty() {
    // The node's bounds are kept in its own space and stay valid when it moves; only the place
    // they take in the parent changes.
    _transformDirty = true;
    notePictureChanged();
    if (_parent != nullptr) {
        _parent->noteChildBoundsChanged(this);
    }
}

void Node::markBoundsDirty() {
    notePictureChanged();
    _localBoundsDirty = true;
    // The whole set is taken again, so single notes are dropped. Their flags must go with them, or
    // those children would not be noted the next time.
    forgetChangedChildren();
    if (_parent != nullptr) {
        _parent->noteChildBoundsChanged(this);
    }
}

void Node::noteChildBoundsChanged(Node* child) {
    notePictureChanged();
    Node* changed = child;
    // Each step up tells a node which of its children lies on the path to the change. The walk
    // goes on past dirty nodes because hidden children are skipped when bounds are taken, so a
    // dirty node can stand below a clean ancestor.
    for (Node* node = this; node != nullptr; changed = node, node = node->_parent) {
        if (node->_localBoundsDirty) {
            continue;  // taken whole anyway; the ancestors still hear of it
        }
        if (!node->_childIndex) {
            node->_localBoundsDirty = true;
            continue;
        }
        // The flag keeps a child that moves many times before the bounds are next taken from being
        // listed more than once.
        if (!changed->_newBoundsNoted) {
            changed->_newBoundsNoted = true;
            node->_childrenWithNewBounds.push_back(changed);
        }
    }
}

void Node::forgetChangedChildren() const {
    for (Node* child : _childrenWithNewBounds) {
        child->_newBoundsNoted = false;
    }
    _childrenWithNewBounds.clear();
}

void Node::setPosition(const Vec2& position) {
    if (_position != position) {
        _position = position;
        markTransformDirty();
    }
}

void Node::setScale(float scale) {
    if (_scaleX != scale || _scaleY != scale) {
        _scaleX = scale;
        _scaleY = scale;
        markTransformDirty();
    }
}

void Node::setScaleX(float scaleX) {
    if (_scaleX != scaleX) {
        _scaleX = scaleX;
        markTransformDirty();
    }
}

void Node::setScaleY(float scaleY) {
    if (_scaleY != scaleY) {
        _scaleY = scaleY;
        markTransformDirty();
    }
}

void Node::setRotation(float degrees) {
    if (_rotation != degrees) {
        _rotation = degrees;
        markTransformDirty();
    }
}

void Node::setAnchorPoint(const Vec2& anchorPoint) {
    if (_anchorPoint != anchorPoint) {
        _anchorPoint = anchorPoint;
        markTransformDirty();
    }
}

Vec2 Node::getAnchorPointInPoints() const {
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

void Node::setContentSize(const Size& size) {
    if (_contentSize != size) {
        _contentSize = size;
        // The anchor in points is a fraction of the size, so the transform changes too. The parent
        // is told once, by markBoundsDirty.
        _transformDirty = true;
        markBoundsDirty();
    }
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (_ignoreAnchorPointForPosition != ignore) {
        _ignoreAnchorPointForPosition = ignore;
        markTransformDirty();
    }
}

const AffineTransform& Node::getNodeToParentTransform() const {
    if (_transformDirty) {
        const Vec2 anchor = getAnchorPointInPoints();
        float x = _position.x;
        float y = _position.y;
        // Here the position is the corner, so the pivot lies one anchor offset further on. With
        // size 100 by 50, a middle anchor and position (10, 10), the pivot is (60, 35); unscaled
        // and unrotated, the corner stays at (10, 10).
        if (_ignoreAnchorPointForPosition) {
            x += anchor.x;
            y += anchor.y;
        }
        // Positive rotation turns clockwise on screen, where y grows upwards.
        float cosine = 1.0f;
        float sine = 0.0f;
        if (_rotation != 0.0f) {
            // At 90 degrees the cosine is about 0 and the sine -1, so with scale 1 the x axis maps
            // to (0, -1), which is downwards.
            const float radians = -_rotation * kDegreesToRadians;
            cosine = std::cos(radians);
            sine = std::sin(radians);
        }
        AffineTransform& t = _transform;
        t.a = cosine * _scaleX;
        t.b = sine * _scaleX;
        t.c = -sine * _scaleY;
        t.d = cosine * _scaleY;
        // The translation sends the anchor exactly to (x, y). With size 100 by 50, a middle
        // anchor, scale 2, no rotation and position (200, 100), tx is 200 - 2 * 50 = 100 and ty is
        // 100 - 2 * 25 = 50.
        t.tx = x - (t.a * anchor.x + t.c * anchor.y);
        t.ty = y - (t.b * anchor.x + t.d * anchor.y);
        _transformDirty = false;
    }
    return _transform;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform transform = getNodeToParentTransform();
    for (const Node* node = _parent; node != nullptr; node = node->_parent) {
        transform = node->getNodeToParentTransform().concat(transform);
    }
    return transform;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height));
}

// [SECTION] Appearance --------------------------------------------------------------------------------

void Node::setVisible(bool visible) {
    if (_visible != visible) {
        _visible = visible;
        notePictureChanged();
        // Hidden children are left out of the parent's bounds, which may therefore grow or shrink.
        if (_parent != nullptr) {
            _parent->noteChildBoundsChanged(this);
        }
    }
}

void Node::setOpacity(std::uint8_t opacity) {
    if (_opacity != opacity) {
        _opacity = opacity;
        notePictureChanged();
    }
}

void Node::setColor(const Color3B& color) {
    if (_color != color) {
        _color = color;
        notePictureChanged();
    }
}

// [SECTION] Life cycle --------------------------------------------------------------------------------

void Node::onEnter() {
    // Children may add or remove siblings while entering; walk a snapshot.
    const std::vector<Node*> children = _children;
    for (Node* child : children) {
        if (child->_parent == this && !child->_running) {
            child->onEnter();
        }
    }
    _running = true;
    if (Director* director = Director::peekInstance()) {
        director->getEventDispatcher()->noteNodeEntered(this);
        director->getScheduler()->resumeTarget(this);
        director->getActionManager()->resumeTarget(this);
    }
}

void Node::onExit() {
    if (Director* director = Director::peekInstance()) {
        director->getScheduler()->pauseTarget(this);
        director->getActionManager()->pauseTarget(this);
    }
    // Cleared before the children leave, so a node added here during their onExit is not entered.
    _running = false;
    const std::vector<Node*> children = _children;
    for (Node* child : children) {
        if (child->_parent == this && child->_running) {
            child->onExit();
        }
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleUpdate();
    for (Node* child : _children) {
        child->cleanup();
    }
}

// [SECTION] Per-frame work ----------------------------------------------------------------------------

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // A node outside a running scene is scheduled as paused, and onEnter resumes it.
    getScheduler()->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate() {
    if (Director* director = Director::peekInstance()) {
        director->getScheduler()->unscheduleUpdate(this);
    }
}

void Node::update(float /*deltaSeconds*/) {}

Action* Node::runAction(Action* action) {
    getActionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (Director* director = Director::peekInstance()) {
        director->getActionManager()->removeAllActionsFromTarget(this);
    }
}

std::size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

Engine& Node::getEngine() const {
    return Engine::get();
}

EventDispatcher* Node::getEventDispatcher() const {
    return Director::getInstance()->getEventDispatcher();
}
Scheduler* Node::getScheduler() const {
    return Director::getInstance()->getScheduler();
}
ActionManager* Node::getActionManager() const {
    return Director::getInstance()->getActionManager();
}

// [SECTION] Drawing -----------------------------------------------------------------------------------

Rect Node::getDrawBounds() const {
    return Rect::ZERO;
}

void Node::draw(Renderer& /*renderer*/, const AffineTransform& /*nodeToWorld*/) {}

// Works lazily from the bottom up: asking a child for its content or bounds runs this same method
// on it, and clean subtrees return at once. Notes about single children are tried first; if
// patching them fails or the node is dirty as a whole, bounds, flags and index are built again.
void Node::updateLocalBounds() const {
    if (!_localBoundsDirty) {
        if (_childrenWithNewBounds.empty() || updateChangedChildBounds()) {
            return;
        }
    }
    forgetChangedChildren();
    _localBoundsDirty = false;
    const Rect own = getDrawBounds();
    bool hasContent = own.size.width > 0.0f || own.size.height > 0.0f;
    bool hasVisibleContent = hasContent && showsOwnContent();
    Rect bounds = hasContent ? own : Rect::ZERO;
    for (const Node* child : _children) {
        if (!child->_visible || !child->hasDrawableContent()) {
            continue;
        }
        const Rect childBounds = child->getSubtreeBoundsInParent();
        // The first content replaces the zero rectangle instead of joining it. A single child
        // covering (100, 100) to (110, 110) gives just that, not a rectangle stretched to the
        // origin.
        bounds = hasContent ? bounds.unionWithRect(childBounds) : childBounds;
        hasContent = true;
        hasVisibleContent = hasVisibleContent || child->_localHasVisibleContent;
    }
    _localBounds = bounds;
    _localHasContent = hasContent;
    _localHasVisibleContent = hasVisibleContent;

    if (_children.size() >= ChildIndex::kMinimumChildren) {
        if (!_childIndex) {
            _childIndex = std::make_unique<ChildIndex>();
        }
        _childIndex->rebuild(_children);
    } else {
        _childIndex.reset();
    }
}

// Patches the index for the noted children only. Once a patch fails the loop still runs on, to
// clear the flags of the remaining children, and the caller then takes the node whole. Without an
// index or any content there is nothing to patch, so it gives up from the start.
bool Node::updateChangedChildBounds() const {
    bool kept = _childIndex != nullptr && _localHasContent;
    for (Node* child : _childrenWithNewBounds) {
        child->_newBoundsNoted = false;
        if (!kept) {
            continue;
        }
        // The list is sorted by drawsBefore without ties, so lower_bound lands on the child
        // itself.
        auto it = std::lower_bound(_children.begin(), _children.end(), child, drawsBefore);
        if (it == _children.end() || *it != child) {
            kept = false;
            continue;
        }
        // The index holds the children that show something, as a rebuild would.
        const bool shown = child->_visible && child->hasDrawableContent() && child->hasVisibleContent();
        const Rect bounds = shown ? child->getSubtreeBoundsInParent() : Rect::ZERO;
        kept = _childIndex->moveChild(static_cast<std::uint32_t>(it - _children.begin()), shown, bounds,
                                      _localBounds);
        // A child that came to show something makes its parent worth drawing; one that stopped
        // leaves the parent as it was until it is taken whole again.
        _localHasVisibleContent = _localHasVisibleContent || shown;
    }
    _childrenWithNewBounds.clear();
    return kept;
}

Rect Node::getSubtreeBoundsInParent() const {
    updateLocalBounds();
    return getNodeToParentTransform().applyToRect(_localBounds);
}

bool Node::hasDrawableContent() const {
    updateLocalBounds();
    return _localHasContent;
}

bool Node::hasVisibleContent() const {
    updateLocalBounds();
    return _localHasVisibleContent;
}

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld, const Rect& viewInWorld) {
    if (!_visible) {
        return;
    }
    const AffineTransform nodeToWorld = parentToWorld.concat(getNodeToParentTransform());
    visitChildrenAndSelf(renderer, nodeToWorld, viewInWorld);
}

// Culls in the node's own space: the window rectangle is brought there through the inverse map and
// compared with the bounds held there. The node's own content is drawn just before the first child
// in view whose z-order is 0 or more, so children at -1, 0 and 3 give the order -1, node, 0, 3.
void Node::visitChildrenAndSelf(Renderer& renderer, const AffineTransform& nodeToWorld,
                                const Rect& viewInWorld) {
    updateLocalBounds();
    if (!_localHasVisibleContent) {
        return;
    }
    const Rect viewInNode = nodeToWorld.inverse().applyToRect(viewInWorld);
    const Rect own = getDrawBounds();
    const bool drawsItself =
        (own.size.width > 0.0f || own.size.height > 0.0f) && own.intersectsRect(viewInNode);

    auto visitChild = [&](Node* child) { child->visit(renderer, nodeToWorld, viewInWorld); };
    bool selfDrawn = false;
    auto drawSelfBefore = [&](const Node* child) {
        if (!selfDrawn && child->_localZOrder >= 0) {
            selfDrawn = true;
            if (drawsItself) {
                draw(renderer, nodeToWorld);
            }
        }
    };

    if (_childIndex) {
        // The results are positions in the child list; both the drawing order and drawSelfBefore
        // need them ascending.
        for (std::uint32_t index : _childIndex->query(viewInNode)) {
            Node* child = _children[index];
            drawSelfBefore(child);
            visitChild(child);
        }
    } else {
        for (Node* child : _children) {
            if (!child->_visible || !child->hasVisibleContent() ||
                !child->getSubtreeBoundsInParent().intersectsRect(viewInNode)) {
                continue;
            }
            drawSelfBefore(child);
            visitChild(child);
        }
    }
    // Reached undrawn when no child of z-order 0 or more was in view: the node then goes on top of
    // the negative ones.
    if (!selfDrawn && drawsItself) {
        draw(renderer, nodeToWorld);
    }
}

}  // namespace engine
