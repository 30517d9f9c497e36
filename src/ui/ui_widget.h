#pragma once

// UIWidget is defined over these files of src/ui/:
//   ui_widget.cpp                   identity, properties, destruction, where a widget was made
//   ui_widget_tree.cpp              adding, inserting, removing and reordering children
//   ui_widget_lock.cpp              locking a child, which disables its siblings
//   ui_widget_queries.cpp           searches over children and descendants
//   ui_widget_state.cpp             the state engine and the focus among children
//   ui_widget_visibility.cpp        showing and hiding, program-set states, focusing within the parent
//   ui_widget_geometry.cpp          rectangle, size limits, margins, paddings, geometry notifications
//   ui_widget_anchors.cpp           the widget's own layout and its anchors in the parent's
//   ui_widget_input.cpp             routed input: clicks, key and mouse propagation, grabs, sounds
//   ui_widget_notifications.cpp     the default notifications, each raising its Lua event
//   ui_widget_draw.cpp              the draw walk over a widget and its children
//   ui_widget_draw_properties.cpp   colours, background, border, opacity, rotation, draw orders
//   ui_widget_image.cpp             image and icon sources, their style keys and placement
//   ui_widget_image_draw.cpp        the image and icon painters
//   ui_widget_text.cpp              font, drawn text, sizing to the text, the text painter
//   ui_widget_text_events.cpp       coloured text and the words scripts listen to
//   ui_widget_text_style.cpp        the text and font style keys
//   ui_widget_style.cpp             applying styles, conditional styles, restyling a live widget
//   ui_widget_style_key_lookup.cpp  the base style reader: Lua keys, then the key tables
//   ui_widget_style_keys.cpp        the key tables of geometry, looks, icon, behaviour and layout
//   ui_widget_style_keys_css.cpp    the CSS key table and the flex values of the HTML layout
//   ui_widget_css_box.cpp           the CSS box: display, lengths, offsets, overflow, placement
//   ui_widget_html_tasks.cpp        the deferred HTML layout tasks and the size passes
// The Lua event helpers are in ui_widget_events.h, included at the end.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/app/lua_object.h"
#include "core/app/seams/draw_pool_type.h"
#include "core/app/stats.h"
#include "core/base/color.h"
#include "core/base/const.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "core/cvml/cvml_declarations.h"
#include "graphics/text/wrap_options.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_css_types.h"
#include "ui/ui_layout.h"
#include "ui/ui_text_markup.h"
#include "ui/ui_widget_types.h"
#include "ui/widget_html_node.h"

class BitmapFont;
class CoordsBuffer;
class Texture;
class PainterShaderProgram;
class AtlasRegion;

using UIWidgetList = std::deque<UIWidgetPtr>;

// A word of a widget's text that scripts listen to ("text-click",
// "text-hover"), with the screen rectangle it covers (inclusive corners).
struct TextWordRect
{
    Rect rect;
    std::string word;
};

// The base of every widget: its place in the tree, identity, properties and
// states, and the notifications scripts receive as Lua events ("onDestroy",
// "onIdChange" ...). Widgets are always owned through shared pointers; the
// parent owns its children, scripts own the widgets they hold.
//
// A child refers to its parent without owning it, so a tree that is dropped
// without being destroyed is still freed. Every live widget is known to
// g_stats, which reports them by the script location that created them.
class UIWidget : public LuaObject
{
public:
    // The four sides of margins, paddings and borders.
    struct EdgeGroup
    {
        int top = 0, right = 0, bottom = 0, left = 0;
    };
    static constexpr uint8_t kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 4, kEdgeLeft = 8, kEdgeAll = 15;
    // Indexes of the border colours.
    static constexpr size_t kSideTop = 0, kSideRight = 1, kSideBottom = 2, kSideLeft = 3;
    // Below this alpha a colour or a widget is taken as invisible.
    static constexpr float kVisibleAlpha = 0.003f;

    UIWidget();
    ~UIWidget() override;

    // ---- notifications and drawing; later layers override these ---------
    virtual void drawSelf(DrawPoolType drawPane);
    virtual void draw(const Rect& visibleRect, DrawPoolType drawPane);
    virtual void drawChildren(const Rect& visibleRect, DrawPoolType drawPane);
    virtual void setShader(const std::string_view name);
    virtual bool hasShader() { return m_shader != nullptr; }
    virtual void onStyleApply(const std::string_view styleName, const CVMLNodePtr& styleNode);
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, Fw::FocusReason reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                    Fw::FocusReason reason);
    virtual void onHoverChange(bool hovered);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(UIWidgetPtr draggedWidget, const Point& mousePos);
    virtual bool onKeyText(const std::string_view keyText);
    virtual bool onKeyDown(uint8_t keyCode, int keyboardModifiers);
    virtual bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onKeyUp(uint8_t keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, uint8_t button);
    virtual bool onMouseRelease(const Point& mousePos, uint8_t button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, uint8_t direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);
    virtual void onTextHoverChange(const std::string& text, bool hovered);
    virtual void updateText();
    virtual bool isTextEdit() { return false; }
    virtual void onTextChange(const std::string_view text, const std::string_view oldText);
    virtual void onFontChange(const std::string_view font);
    virtual void parseCustomStyle(const CVMLNodePtr& /*styleNode*/) {}
    // The keys of a style node, read by the default onStyleApply in this
    // order: base keys, image and icon keys, text keys, then the derived
    // widget's own (ui_widget_style_key_lookup.cpp).
    void parseBaseStyle(const CVMLNodePtr& styleNode);
    void parseImageStyle(const CVMLNodePtr& styleNode);
    void parseTextStyle(const CVMLNodePtr& styleNode);
    // One key other than a Lua key, as parseBaseStyle reads it: false when no
    // base reader knows it, so that it is left to the later readers.
    bool applyBaseStyleKey(const CVMLNodePtr& node);
    // The keys the base reader knows by name, sorted. The Lua keys ("@", "&")
    // and the anchors ("anchors.") are known by prefix and not listed.
    static std::vector<std::string_view> styleKeys();
    // Whether this widget's styles may bind Lua code ("@" and "&" keys).
    // Widgets built from markup that is not trusted refuse it; the keys are
    // then skipped with a warning.
    bool acceptsScriptKeys() const { return !m_untrustedMarkup; }
    void setUntrustedMarkup(bool untrusted) { m_untrustedMarkup = untrusted; }

    // ---- identity and lifecycle ----------------------------------------
    const std::string& getId() const { return m_id; }
    void setId(const std::string_view id);
    // The script location that created the widget; library frames skipped.
    const std::string& getSource() const { return m_source; }
    // Where the text sits; the box layouts also align fixed-size children by it.
    Fw::AlignmentFlag getTextAlign() const { return m_textAlign; }

    // ---- text (ui_widget_text*.cpp) ------------------------------------------
    // The text is a byte string; the font draws one glyph per byte, and the
    // wrapping reads UTF-8 sequences where the text holds them.
    void setText(std::string_view text, bool dontFireLuaEvent = false);
    void clearText() { setText({}); }
    // Colour groups ("{part, colour}") and text-event tags give the text its
    // colour runs and its tagged words.
    void setColoredText(std::string_view text, bool dontFireLuaEvent = false);
    // Outside text made safe to place into coloured text.
    static std::string escapeColoredText(std::string_view text) { return textmarkup::escapeColoredText(text); }
    void setFont(const std::string& name);
    void setTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor);
    void setStroke(int width, const Color& color);
    void resizeToText();
    void setTextWrap(bool wrap);
    void setTextAutoResize(bool autoResize);
    void setTextHorizontalAutoResize(bool autoResize);
    void setTextVerticalAutoResize(bool autoResize);
    void setTextAlign(Fw::AlignmentFlag align);
    void setTextOffset(const Point& offset);
    void setFontScale(float scale);
    void setTextOverflowLength(uint16_t length);
    void setTextOverflowCharacter(const std::string& overflow);
    const std::string& getText() const { return m_text; }
    const std::string& getDrawText() const { return m_drawText; }
    const Size& getTextSize() const { return m_textSize; }
    const Point& getTextOffset() const { return m_textOffset; }
    std::string getFont() const;
    float getFontScale() const { return m_fontScale; }
    bool isTextWrap() const { return hasProp(PropTextWrap); }
    const WrapOptions& getTextWrapOptions() const { return m_wrapOptions; }
    int getStrokeWidth() const { return m_strokeWidth; }
    const Color& getStrokeColor() const { return m_strokeColor; }
    const std::vector<std::pair<int, Color>>& getTextColors() const { return m_colorCoordsRuns; }
    const std::vector<std::pair<int, Color>>& getDrawTextColors() const { return m_drawTextColors; }
    const std::vector<TextEvent>& getTextEvents() const { return m_textEvents; }
    const std::vector<Rect>& getGlyphsRects() const { return m_glyphsRects; }
    const std::shared_ptr<CoordsBuffer>& getUnderlineBuffer() const { return m_underlineBuffer; }
    // Takes the event tags out of a plain text and keeps its words.
    void processCodeTags();
    // The word rectangles and their underline from the glyph rectangles of
    // the drawn text.
    void updateRectToWord(const std::vector<Rect>& glyphsRects);
    void setSource(std::string source) { m_source = std::move(source); }
    UIWidgetPtr getParent() const { return m_parent.lock(); }
    bool isDestroyed() const { return hasProp(PropDestroyed); }
    void destroy();
    void addOnDestroyCallback(const std::string& key, std::function<void()> callback);
    void removeOnDestroyCallback(const std::string& key);

    void setProp(uint64_t prop, bool value, bool notify = false);
    bool hasProp(uint64_t prop) const { return (m_flags & prop) != 0; }

    // ---- child tree (ui_widget_tree.cpp, ui_widget_lock.cpp) ------------
    void addChild(const UIWidgetPtr& child);
    void insertChild(int32_t index, const UIWidgetPtr& child);
    void removeChild(const UIWidgetPtr& child);
    void removeChildByIndex(int32_t index);
    void setParent(const UIWidgetPtr& parent);
    void moveChildToIndex(const UIWidgetPtr& child, int32_t index);
    void reorderChildren(const std::vector<UIWidgetPtr>& children);
    void raiseChild(const UIWidgetPtr& child);
    void lowerChild(const UIWidgetPtr& child);
    void raise();
    void lower();
    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    void lock();
    void unlock();
    void destroyChildren();
    void removeChildren();
    void updateLayout();
    void updateParentLayout();

    // ---- queries (ui_widget_queries.cpp) --------------------------------
    const UIWidgetList& getChildren() const { return m_children; }
    UIWidgetList getReverseChildren() const { return {m_children.rbegin(), m_children.rend()}; }
    int32_t getChildCount() const { return int32_t(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    bool hasChild(const UIWidgetPtr& child) const;
    bool isChildLocked(const UIWidgetPtr& child) const;
    int32_t getChildIndex(const UIWidgetPtr& child = nullptr) const;
    UIWidgetPtr getChildByIndex(int32_t index) const;
    UIWidgetPtr getFirstChild() const { return getChildByIndex(1); }
    UIWidgetPtr getLastChild() const { return getChildByIndex(-1); }
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getNextWidget() const;
    UIWidgetPtr getPrevWidget() const;
    UIWidgetPtr getChildById(const std::string_view childId) const;
    UIWidgetPtr recursiveGetChildById(const std::string_view childId) const;
    UIWidgetPtr backwardsGetWidgetById(const std::string_view id) const;
    UIWidgetPtr getChildByPos(const Point& childPos) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const;
    UIWidgetPtr getChildByState(Fw::WidgetState state) const;
    UIWidgetPtr recursiveGetChildByState(Fw::WidgetState state, bool wantsPhantom) const;
    UIWidgetPtr getChildByStyleName(const std::string_view styleName) const;
    UIWidgetList recursiveGetChildren() const;
    UIWidgetList recursiveGetChildrenByPos(const Point& childPos) const;
    UIWidgetList recursiveGetChildrenByMarginPos(const Point& childPos) const;
    UIWidgetList recursiveGetChildrenByState(Fw::WidgetState state) const;
    UIWidgetList recursiveGetChildrenByStyleName(const std::string_view styleName) const;
    UIWidgetPtr getNearestChild(const Point& point) const;
    UIWidgetPtr getRootParent() const;

    // ---- states and focus (ui_widget_state.cpp, ui_widget_visibility.cpp) ----
    void updateState(Fw::WidgetState state, bool newStatus = false);
    void updateStates();
    bool hasState(Fw::WidgetState state) const;
    void setEnabled(bool enabled);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void showChildren();
    void hideChildren();
    void setFocusable(bool focusable);
    void focus();
    void recursiveFocus(Fw::FocusReason reason);
    // Sets or clears the bits as they are; true when the word changed.
    bool setState(Fw::WidgetState state, bool on);
    void setChecked(bool checked);
    void setOn(bool on);
    bool isChecked() const { return hasState(Fw::StateChecked); }
    bool isOn() const { return hasState(Fw::StateOn); }
    void updateChildrenIndexStates();
    void focusChild(const UIWidgetPtr& child, Fw::FocusReason reason);
    void focusNextChild(Fw::FocusReason reason, bool rotate = false);
    void focusPreviousChild(Fw::FocusReason reason, bool rotate = false);
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }
    Fw::FocusReason getLastFocusReason() const { return m_lastFocusReason; }
    Fw::AutoFocusPolicy getAutoFocusPolicy() const { return m_autoFocusPolicy; }
    void setAutoFocusPolicy(Fw::AutoFocusPolicy policy) { m_autoFocusPolicy = policy; }
    void setLastFocusReason(Fw::FocusReason reason) { m_lastFocusReason = reason; }
    // ---- styles (ui_widget_style.cpp) -----------------------------------
    // Applies the node's keys; a failing key is logged and the rest apply.
    void applyStyle(const CVMLNodePtr& styleNode);
    // Rebuilds and applies the conditional ("$state") styles. While a style is
    // being applied the rebuild waits for the end of the dispatcher pass.
    void updateStyle();
    void mergeStyle(const CVMLNodePtr& styleNode);
    void setStyle(const std::string_view styleName);
    void setStyleFromNode(const CVMLNodePtr& styleNode);
    // The widget's current value of a style key as a one-key node, or null
    // when this widget cannot tell it. A conditional style that ends puts the
    // captured value back; widgets with keys of their own extend it.
    virtual CVMLNodePtr captureStyleKey(std::string_view key) const;
    CVMLNodePtr captureBaseStyleKey(std::string_view key) const;

    bool isExplicitlyEnabled() const { return hasProp(PropEnabled); }
    bool isExplicitlyVisible() const { return hasProp(PropVisible); }
    bool isFocusable() const { return hasProp(PropFocusable); }
    bool isPhantom() const { return hasProp(PropPhantom); }
    bool isDraggable() const { return hasProp(PropDraggable); }
    bool isClipping() const { return hasProp(PropClipping); }
    bool isFirstOnStyle() const { return hasProp(PropFirstOnStyle); }
    void setPhantom(bool phantom) { setProp(PropPhantom, phantom); }
    void setDraggable(bool draggable) { setProp(PropDraggable, draggable); }

    // ---- grabs and pointer queries (ui_widget_input.cpp) -----------------
    // The widget receives the mouse (or keyboard) events the UI manager routes
    // until it ungrabs; a later grab by another widget replaces this one.
    void grabMouse();
    void ungrabMouse();
    void grabKeyboard();
    void ungrabKeyboard();
    bool isPressed() const { return hasState(Fw::StatePressed); }
    bool isDragging() const { return hasState(Fw::StateDragging); }
    // The hovered widget when it is one of this widget's own children.
    UIWidgetPtr getHoveredChild() const;
    bool isChildHovered() const { return getHoveredChild() != nullptr; }
    bool isHovered(bool children = false) const { return hasState(Fw::StateHover) || (children && isChildHovered()); }
    // Not hidden; the display mode of HTML widgets does not exist yet.
    bool isEffectivelyVisible() const { return !hasState(Fw::StateHidden); }

    // ---- input propagation (ui_widget_input.cpp) ---------------------------
    // Key events go down the chain of focused children first; the first
    // handler that answers true stops them.
    bool propagateOnKeyText(const std::string_view keyText);
    bool propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers);
    bool propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers);
    // Collects the widgets under the pointer that take a press, release or
    // wheel event, topmost first and each after its children; true when a
    // solid widget stopped the collection.
    bool propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList, bool checkContainsPoint = true);
    // Collects the widgets offered a mouse move: the subtree under the
    // pointer, descendants before their ancestors.
    bool propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList);

    // ---- text events, sounds and input settings (ui_widget_input.cpp) -------
    void setEventListener(uint8_t events);
    void removeEventListener(uint8_t events);
    bool hasEventListener(uint8_t events) const { return (m_eventListeners & events) != 0; }
    // The text layout hands in the rectangles of the words scripts listen to.
    void setTextWordRects(std::vector<TextWordRect> words) { m_rectToWord = std::move(words); }
    const std::vector<TextWordRect>& getTextWordRects() const { return m_rectToWord; }
    // The word of the first word rectangle that contains the point, or "".
    std::string getTextByPos(const Point& point) const;
    void addSound(int kind, int soundId);
    void setClickSound(int soundId) { addSound(kUiSoundClick, soundId); }
    void removeSound(int kind);
    void playUiSound(int kind);
    const Point& getLastClickPosition() const { return m_lastClickPosition; }
    int getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    void setAutoRepeatDelay(int delay) { m_autoRepeatDelay = uint16_t(delay); }

    static constexpr int kUiSoundClick = 1;
    static constexpr int kUiSoundDisplay = 2;

    bool isActive() const { return hasState(Fw::StateActive); }
    bool isFocused() const { return hasState(Fw::StateFocus); }
    bool isDisabled() const { return hasState(Fw::StateDisabled); }
    bool isHidden() const { return hasState(Fw::StateHidden); }
    bool isFirst() const { return hasState(Fw::StateFirst); }
    bool isMiddle() const { return hasState(Fw::StateMiddle); }
    bool isLast() const { return hasState(Fw::StateLast); }
    bool isAlternate() const { return hasState(Fw::StateAlternate); }
    bool isEnabled() const { return !hasState(Fw::StateDisabled); }
    bool isVisible() const { return !hasState(Fw::StateHidden); }

    // ---- geometry (ui_widget_geometry.cpp) ------------------------------
    // Clamps to the size limits, stores, updates the layout and schedules one
    // notification per burst; false when the rectangle stays as it was.
    bool setRect(const Rect& rect);
    void move(int x, int y);
    void setX(int x) { move(x, getY()); }
    void setY(int y) { move(getX(), y); }
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    bool resize(int width, int height);
    bool setSize(const Size& size) { return resize(size.width(), size.height()); }
    bool setMinSize(const Size& minSize);
    bool setMaxSize(const Size& maxSize);
    bool setMinWidth(int width) { return setMinSize(Size(width, m_minSize.height())); }
    bool setMinHeight(int height) { return setMinSize(Size(m_minSize.width(), height)); }
    bool setMaxWidth(int width) { return setMaxSize(Size(width, m_maxSize.height())); }
    bool setMaxHeight(int height) { return setMaxSize(Size(m_maxSize.width(), height)); }
    void setFixedSize(bool fixed);
    void setVirtualOffset(const Point& offset);
    void setMarginTop(int margin) { setMargins({margin, 0, 0, 0}, kEdgeTop); }
    void setMarginRight(int margin) { setMargins({0, margin, 0, 0}, kEdgeRight); }
    void setMarginBottom(int margin) { setMargins({0, 0, margin, 0}, kEdgeBottom); }
    void setMarginLeft(int margin) { setMargins({0, 0, 0, margin}, kEdgeLeft); }
    void setMarginVertical(int margin) { setMargins({margin, 0, margin, 0}, kEdgeTop | kEdgeBottom); }
    void setMarginHorizontal(int margin) { setMargins({0, margin, 0, margin}, kEdgeLeft | kEdgeRight); }
    void setMargin(int margin) { setMargins({margin, margin, margin, margin}, kEdgeAll); }
    void setPaddingTop(int padding) { setPaddings({padding, 0, 0, 0}, kEdgeTop); }
    void setPaddingRight(int padding) { setPaddings({0, padding, 0, 0}, kEdgeRight); }
    void setPaddingBottom(int padding) { setPaddings({0, 0, padding, 0}, kEdgeBottom); }
    void setPaddingLeft(int padding) { setPaddings({0, 0, 0, padding}, kEdgeLeft); }
    void setPaddingVertical(int padding) { setPaddings({padding, 0, padding, 0}, kEdgeTop | kEdgeBottom); }
    void setPaddingHorizontal(int padding) { setPaddings({0, padding, 0, padding}, kEdgeLeft | kEdgeRight); }
    void setPadding(int padding) { setPaddings({padding, padding, padding, padding}, kEdgeAll); }
    void bindRectToParent();
    Rect getChildrenRect() const;

    const Rect& getRect() const { return m_rect; }
    Point getPosition() const { return m_rect.topLeft(); }
    Size getSize() const { return m_rect.size(); }
    int getX() const { return m_rect.x(); }
    int getY() const { return m_rect.y(); }
    int getWidth() const { return m_rect.width(); }
    int getHeight() const { return m_rect.height(); }
    Point getCenter() const { return m_rect.center(); }
    const Size& getMinSize() const { return m_minSize; }
    const Size& getMaxSize() const { return m_maxSize; }
    int getMinWidth() const { return m_minSize.width(); }
    int getMinHeight() const { return m_minSize.height(); }
    int getMaxWidth() const { return m_maxSize.width(); }
    int getMaxHeight() const { return m_maxSize.height(); }
    const Point& getVirtualOffset() const { return m_virtualOffset; }
    bool isFixedSize() const { return hasProp(PropFixedSize); }
    int getMarginTop() const { return m_margin.top; }
    int getMarginRight() const { return m_margin.right; }
    int getMarginBottom() const { return m_margin.bottom; }
    int getMarginLeft() const { return m_margin.left; }
    int getPaddingTop() const { return m_padding.top; }
    int getPaddingRight() const { return m_padding.right; }
    int getPaddingBottom() const { return m_padding.bottom; }
    int getPaddingLeft() const { return m_padding.left; }
    // Margins the style gave as "auto": stored as 0, placed by the HTML layout.
    bool hasAutoMargin(uint8_t edge) const;
    Rect getPaddingRect() const;
    Rect getMarginRect() const;
    bool containsPoint(const Point& point) const { return m_rect.contains(point); }
    bool containsPaddingPoint(const Point& point) const { return getPaddingRect().contains(point); }
    bool containsMarginPoint(const Point& point) const { return getMarginRect().contains(point); }
    bool intersects(const Rect& rect) const { return m_rect.intersects(rect); }
    bool intersectsPadding(const Rect& rect) const { return getPaddingRect().intersects(rect); }
    bool intersectsMargin(const Rect& rect) const { return getMarginRect().intersects(rect); }

    const CVMLNodePtr& getStyle() const { return m_style; }
    void setStyleNode(CVMLNodePtr style) { m_style = std::move(style); }
    std::string getStyleName() const;
    UILayoutPtr getLayout() const { return m_layout; }

    // ---- layout and anchors (ui_widget_anchors.cpp) -----------------------
    // Hands the children over to the new layout without running it; it runs
    // at the next layout update.
    void setLayout(const UILayoutPtr& layout);
    // Holds the layout until the dispatcher's deferred phase, which runs it
    // once: for callers that move many children in a row.
    void disableUpdateTemporarily();
    // Anchors live in the parent's anchor layout; without one, adding them
    // is an error.
    UIAnchorLayoutPtr getAnchoredLayout() const;
    bool hasAnchoredLayout() const { return getAnchoredLayout() != nullptr; }
    void addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge);
    void removeAnchor(Fw::AnchorEdge anchoredEdge) { addAnchor(anchoredEdge, "none", Fw::AnchorNone); }
    void centerIn(std::string_view hookedWidgetId);
    void fill(std::string_view hookedWidgetId);
    void breakAnchors();
    void resetAnchors();
    bool isAnchored() const;
    UIAnchorList getAnchorsGroup() const;
    std::vector<Fw::AnchorEdge> getAnchors() const;
    Fw::AnchorEdge getAnchorType(Fw::AnchorEdge anchoredEdge) const;
    // Asks for the user-interface pool to be drawn again.
    void repaint();

    // ---- drawing (ui_widget_draw.cpp, ui_widget_draw_properties.cpp) -------
    // Queue the background and the border for a rectangle in screen
    // coordinates into the pool the calling thread is building.
    void drawBackground(const Rect& screenRect);
    void drawBorder(const Rect& screenRect);
    void setClipping(bool clipping) { setProp(PropClipping, clipping); }

    void setColor(const Color& color);
    const Color& getColor() const { return m_color; }
    void setBackgroundColor(const Color& color);
    const Color& getBackgroundColor() const { return m_backgroundColor; }
    // The background rect's top-left corner is an offset from the drawn rect;
    // when the rect is valid its size replaces the drawn rect's.
    void setBackgroundRect(const Rect& rect);
    const Rect& getBackgroundRect() const { return m_backgroundRect; }
    void setBackgroundOffset(const Point& offset);
    Point getBackgroundOffset() const { return m_backgroundRect.topLeft(); }
    void setBackgroundOffsetX(int x);
    int getBackgroundOffsetX() const { return m_backgroundRect.left(); }
    void setBackgroundOffsetY(int y);
    int getBackgroundOffsetY() const { return m_backgroundRect.top(); }
    void setBackgroundWidth(int width);
    int getBackgroundWidth() const { return m_backgroundRect.width(); }
    void setBackgroundHeight(int height);
    int getBackgroundHeight() const { return m_backgroundRect.height(); }
    void setBackgroundSize(const Size& size);
    Size getBackgroundSize() const { return m_backgroundRect.size(); }

    // The all-sides forms change what the layout reserves and update it; the
    // one-side forms only repaint.
    void setBorderWidth(int width);
    void setBorderWidthTop(int width);
    void setBorderWidthRight(int width);
    void setBorderWidthBottom(int width);
    void setBorderWidthLeft(int width);
    int getBorderTopWidth() const { return m_borderWidth.top; }
    int getBorderRightWidth() const { return m_borderWidth.right; }
    int getBorderBottomWidth() const { return m_borderWidth.bottom; }
    int getBorderLeftWidth() const { return m_borderWidth.left; }
    void setBorderColor(const Color& color);
    void setBorderColorTop(const Color& color);
    void setBorderColorRight(const Color& color);
    void setBorderColorBottom(const Color& color);
    void setBorderColorLeft(const Color& color);
    const Color& getBorderTopColor() const { return m_borderColor[kSideTop]; }
    const Color& getBorderRightColor() const { return m_borderColor[kSideRight]; }
    const Color& getBorderBottomColor() const { return m_borderColor[kSideBottom]; }
    const Color& getBorderLeftColor() const { return m_borderColor[kSideLeft]; }

    // Kept in 0..1; the parent applies it when it draws this widget.
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    // Degrees, about the centre of the widget's rect.
    void setRotation(float degrees);
    void rotate(float degrees) { setRotation(degrees); }
    float getRotation() const { return m_rotation; }

    // The pool list (0..4) each painter queues into; larger values store 4.
    void setBackgroundDrawOrder(uint8_t order);
    void setImageDrawOrder(uint8_t order);
    void setIconDrawOrder(uint8_t order);
    void setBorderDrawOrder(uint8_t order);
    uint8_t getBackgroundDrawOrder() const { return m_backgroundDrawOrder; }
    uint8_t getImageDrawOrder() const { return m_imageDrawOrder; }
    uint8_t getIconDrawOrder() const { return m_iconDrawOrder; }
    uint8_t getBorderDrawOrder() const { return m_borderDrawOrder; }
    void setTextDrawOrder(uint8_t order);
    uint8_t getTextDrawOrder() const { return m_textDrawOrder; }

    // ---- icon placement (the icon texture comes with the image layer) -------
    void setIconColor(const Color& color);
    const Color& getIconColor() const { return m_iconColor; }
    void setIconOffsetX(int x);
    void setIconOffsetY(int y);
    void setIconOffset(const Point& offset);
    const Point& getIconOffset() const { return m_iconOffset; }
    int getIconOffsetX() const { return m_iconOffset.x; }
    int getIconOffsetY() const { return m_iconOffset.y; }
    int getIconWidth() const { return m_iconRect.width(); }
    int getIconHeight() const { return m_iconRect.height(); }
    Size getIconSize() const { return m_iconRect.size(); }
    // The icon rect's right or bottom edge from its left or top.
    void setIconWidth(int width);
    void setIconHeight(int height);
    void setIconSize(const Size& size);
    void setIconRect(const Rect& rect);
    const Rect& getIconRect() const { return m_iconRect; }
    void setIconClip(const Rect& rect);
    const Rect& getIconClip() const { return m_iconClip; }
    void setIconAlign(Fw::AlignmentFlag align);
    Fw::AlignmentFlag getIconAlign() const { return m_iconAlign; }

    // ---- image and icon sources (ui_widget_image.cpp) ------------------------
    // An empty source removes the image. A file source is looked up in
    // g_textures and kept as the image source; inline data is standard base64
    // of an image file, decoded into a texture of this widget's own, and leaves
    // the image source as it was. Undecodable data is logged and leaves the
    // widget without an image. A widget without a valid size, or one that
    // auto-resizes, takes the texture's size.
    void setImageSource(const std::string_view source, bool base64 = false);
    // Loads the icon on the next dispatcher pass (the widget must be owned by
    // a shared pointer); an empty path removes it.
    void setIcon(const std::string& path);
    const std::string& getImageSource() const { return m_imageSource; }
    int getImageTextureWidth() const;
    int getImageTextureHeight() const;

    // ---- image placement (ui_widget_image.cpp) --------------------------------
    // The image rect's top-left corner offsets the image from the drawn rect;
    // when the rect is valid its size is the drawn size. The clip is the part
    // of the texture drawn, all of it while invalid. Each setter makes the
    // painter rebuild its coordinates.
    void setImageRect(const Rect& rect);
    const Rect& getImageRect() const { return m_imageRect; }
    void setImageClip(const Rect& rect);
    const Rect& getImageClip() const { return m_imageClip; }
    void setImageOffset(const Point& offset);
    Point getImageOffset() const { return m_imageRect.topLeft(); }
    void setImageOffsetX(int x);
    void setImageOffsetY(int y);
    int getImageOffsetX() const { return m_imageRect.left(); }
    int getImageOffsetY() const { return m_imageRect.top(); }
    void setImageWidth(int width);
    void setImageHeight(int height);
    void setImageSize(const Size& size);
    int getImageWidth() const { return m_imageRect.width(); }
    int getImageHeight() const { return m_imageRect.height(); }
    Size getImageSize() const { return m_imageRect.size(); }
    void setImageColor(const Color& color);
    const Color& getImageColor() const { return m_imageColor; }
    // Slices of a nine-part image, in texture pixels; setting one turns the
    // nine-part drawing on.
    void setImageBorder(int border);
    void setImageBorderTop(int border);
    void setImageBorderRight(int border);
    void setImageBorderBottom(int border);
    void setImageBorderLeft(int border);
    int getImageBorderTop() const { return m_imageBorder.top; }
    int getImageBorderRight() const { return m_imageBorder.right; }
    int getImageBorderBottom() const { return m_imageBorder.bottom; }
    int getImageBorderLeft() const { return m_imageBorder.left; }
    void configureBorderImage();
    // Crops the texture to the drawn rect's aspect ratio instead of stretching it.
    void setImageFixedRatio(bool fixedRatio);
    bool isImageFixedRatio() const { return hasProp(PropImageFixedRatio); }
    void setImageRepeated(bool repeated);
    // Takes effect at the next file source.
    void setImageSmooth(bool smooth) { setProp(PropImageSmooth, smooth); }
    bool isImageSmooth() const { return hasProp(PropImageSmooth); }
    void setImageAutoResize(bool autoResize) { setProp(PropImageAutoResize, autoResize); }
    bool isImageAutoResize() const { return hasProp(PropImageAutoResize); }

    // ---- CSS box state (ui_widget_css_box.cpp) ------------------------------
    // Stored for the HTML layout, which reads them. On a widget in HTML mode
    // the setters also schedule the layout work they need; on any other
    // widget they only store. "none" hides the widget, leaving it shows it.
    void setDisplay(DisplayType display);
    DisplayType getDisplay() const { return m_display; }
    // The result of a markup condition: false hides the widget through its
    // display and remembers the display it had, true gives that display back.
    void setResultConditionIf(bool result);
    PositionType getPositionType() const { return m_positionType; }
    FloatType getFloat() const { return m_float; }
    ClearType getClear() const { return m_clear; }
    JustifyItemsType getJustifyItems() const { return m_justifyItems; }
    // A CSS width or height, trimmed and lower-cased: px and em size the
    // widget now (paddings added in HTML mode), percentages, "auto" and
    // "fit-content" wait for the HTML size pass. In HTML mode the text is
    // also kept in the node's styles.
    void applyDimension(bool isWidth, std::string text);
    void applyDimension(bool isWidth, Unit unit, int value);
    void setWidth(std::string text) { applyDimension(true, std::move(text)); }
    void setHeight(std::string text) { applyDimension(false, std::move(text)); }
    const CssLength& getCssWidth() const { return m_cssWidth; }
    const CssLength& getCssHeight() const { return m_cssHeight; }
    void setLineHeight(std::string text);
    const CssLength& getLineHeight() const { return m_lineHeight; }
    // The offset of "top", "right", "bottom" or "left", with the text taken
    // as it is; any other edge name does nothing. Schedules nothing.
    void setPositions(std::string_view edge, const std::string& text);
    // Unit auto: the offset is not set.
    const CssLength& getOffset(std::string_view edge) const;
    void setTop(int px) { setPixelOffset(m_top, px); }
    void setRight(int px) { setPixelOffset(m_right, px); }
    void setBottom(int px) { setPixelOffset(m_bottom, px); }
    void setLeft(int px) { setPixelOffset(m_left, px); }
    // Scroll also gives the widget its vertical scroll bar, beside it in the
    // parent; it keeps that one, hidden while the overflow is something else.
    void setOverflow(OverflowType overflow);
    // The CSS word; unknown words are visible. Hidden, scroll and clip also
    // turn clipping on, the others off.
    void setOverflow(const std::string& text);
    OverflowType getOverflow() const { return m_overflow; }
    const UIWidgetPtr& getVerticalScrollBar() const { return m_verticalScrollBar; }
    // Fixed placement inside the parent (Fw::translatePlacement's words).
    void setPlacement(const std::string& text);
    Fw::AlignmentFlag getPlacement() const { return m_placement; }
    std::string getHtmlId() const { return m_htmlId; }
    void setHtmlId(std::string id) { m_htmlId = std::move(id); }
    // The loaded HTML document the widget was built in; 0 for none.
    uint32_t getHtmlRootId() const { return m_htmlRootId; }
    void setHtmlRootId(uint32_t id) { m_htmlRootId = id; }
    // The 1-based position at which the next child made from markup goes;
    // -1 for the end. The widget factory consumes it.
    int32_t getChildInsertIndex() const { return m_childInsertIndex; }
    void setChildInsertIndex(int32_t index) { m_childInsertIndex = index; }
    // Gives a widget built for an element its internal html id (once) and,
    // when the element's "id" is its own in the document, that id as widget
    // id; a taken id gives way to the html id with a warning.
    void ensureUniqueId();
    // ---- editing the HTML content (ui_widget_html_editing.cpp) -----------
    // Widgets built from HTML text inside the widget's document, through the
    // installed document manager: the last top-level element's widget, or
    // null (always on a widget not built from HTML). html replaces the
    // children; with the document no longer loaded they stay. insert puts
    // the new widgets at a 1-based child position, prepend first.
    UIWidgetPtr html(const std::string& text);
    UIWidgetPtr insert(int32_t position, const std::string& text);
    UIWidgetPtr append(const std::string& text);
    UIWidgetPtr prepend(const std::string& text);
    // Destroys the widgets of the matching elements below; their count.
    uint64_t remove(const std::string& selectors);
    // False for helper widgets the HTML flow does not place (a scroll bar).
    bool isInHtmlFlow() const { return m_inHtmlFlow; }
    // The containing block: the parent, or for an absolutely positioned
    // widget the nearest ancestor that is positioned; null when none is.
    UIWidgetPtr getVirtualParent() const;
    // A CSS property of the widget's node, else of the table parts around it
    // up to the nearest table; "" when none has it.
    std::string resolveCascadedStyle(std::string_view name) const;
    // The live CSS values, copied at each call.
    const StyleRecord& style() const;
    void setFlexDirection(FlexDirection direction);
    void setFlexWrap(FlexWrap wrap);
    void setJustifyContent(JustifyContent justify);
    void setAlignItems(AlignItems align);
    void setAlignContent(AlignContent align);
    void setRowGap(int gap);
    void setColumnGap(int gap);
    void setGap(int rowGap, int columnGap);
    void setFlexOrder(int order);
    void setFlexGrow(float grow);
    void setFlexShrink(float shrink);
    void setFlexBasis(const FlexBasis& basis);
    void setAlignSelf(AlignSelf align);
    FlexDirection getFlexDirection() const { return m_styleRecord.flexDirection; }
    FlexWrap getFlexWrap() const { return m_styleRecord.flexWrap; }
    JustifyContent getJustifyContent() const { return m_styleRecord.justifyContent; }
    AlignItems getAlignItems() const { return m_styleRecord.alignItems; }
    AlignContent getAlignContent() const { return m_styleRecord.alignContent; }
    int getRowGap() const { return m_styleRecord.rowGap; }
    int getColumnGap() const { return m_styleRecord.columnGap; }
    int getFlexOrder() const { return m_styleRecord.order; }
    float getFlexGrow() const { return m_styleRecord.flexGrow; }
    float getFlexShrink() const { return m_styleRecord.flexShrink; }
    const FlexBasis& getFlexBasis() const { return m_styleRecord.flexBasis; }
    AlignSelf getAlignSelf() const { return m_styleRecord.alignSelf; }

    // ---- HTML mode and its deferred layout (ui_widget_html_tasks.cpp) -------
    bool isOnHtml() const { return m_htmlNode != nullptr; }
    const WidgetHtmlNodePtr& getHtmlNode() const { return m_htmlNode; }
    void setHtmlNode(WidgetHtmlNodePtr node) { m_htmlNode = std::move(node); }
    // PropHtmlUpdateSize or PropHtmlApplyAnchorAlignment, HTML mode only:
    // queues the widget once for the next flush, which is posted once per
    // burst. A widget no shared pointer owns fails with bad_weak_ptr.
    void scheduleHtmlTask(FlagProp task);
    // A size update of the flex parent, unless this widget is absolute.
    void scheduleParentHtmlFlexLayout();
    // The deferred flush: at most kHtmlFlushEntries entries and
    // kHtmlFlushCycles cycles per call, then it posts itself again. Every call
    // ends one size pass.
    static void flushPendingHtmlWidgets();
    static constexpr int kHtmlFlushEntries = 2048;
    static constexpr int kHtmlFlushCycles = 48;
    // The number of the current size pass; it only grows.
    static int32_t getSizeVersionCounter();
    // Re-applies the fit-content sizes of the outermost HTML ancestors; with
    // realignSiblings, unless the parent is the UI root, every child of the
    // parent is aligned again too.
    void refreshHtml(bool realignSiblings);
    // Marks the fit-content heights above as stale and schedules them.
    void invalidateHtmlAncestorsHeight();
    // Auto, fit-content and percent sizes are resolved again by the next pass.
    void markRelativeSizesStale();
    // After a new size: the HTML children's relative sizes and their flow
    // are laid out again by the next size pass.
    void reflowHtmlChildren();
    // Resolves a percent or auto width and a percent height against the
    // available size (negative: not known yet), then the children's.
    void updateDimension(int availWidth, int availHeight);
    // The two tasks of the flush, run by the installed HTML layout; the
    // widget counts the calls.
    virtual void updateSize();
    virtual void applyAnchorAlignment();
    // The CSS white-space rules on the text, in place, then the text's
    // natural size; HTML mode only, through the installed HTML layout.
    void applyWhiteSpace();
    // The text laid out top-left with the widget's font; HTML mode only.
    void computeHtmlTextIntrinsicSize();
    const Size& getHtmlTextIntrinsicSize() const { return m_htmlTextIntrinsicSize; }
    // What the HTML layout changes in place, without notifications: the
    // text (after its white-space rules), the wrap options and the lengths.
    void replaceTextQuietly(std::string text) { m_text = std::move(text); }
    WrapOptions& editTextWrapOptions() { return m_wrapOptions; }
    CssLength& editCssWidth() { return m_cssWidth; }
    CssLength& editCssHeight() { return m_cssHeight; }
    // needsUpdate off, resolved the rect's size, stamped with this pass.
    void markCssSizeResolved(bool isWidth);
    // True while the flex layout places this widget's items.
    bool isFlexLayoutActive() const { return m_flexLayoutActive; }
    void setFlexLayoutActive(bool active) { m_flexLayoutActive = active; }
    // The margins an absolutely positioned widget had of its own, and the
    // offsets its absolute box step wrote over them: while the margins are
    // still those offsets, the step sizes the box from its own margins.
    struct AbsoluteMargins
    {
        EdgeGroup own, written;
        bool valid = false;
    };
    AbsoluteMargins& editAbsoluteMargins() { return m_absoluteMargins; }
    // How far right of where its row's run of cells would put it a table
    // cell stands: the columns before it that row spans from rows above
    // cover. The table's column pass sets it, the anchor layout adds it to
    // the cell's left edge; a change places the row's cells again.
    int getTableColumnShift() const { return m_tableColumnShift; }
    void setTableColumnShift(int shift);
    struct HtmlTaskCalls
    {
        int sizeUpdates = 0;
        int anchorAlignments = 0;
    };
    const HtmlTaskCalls& getHtmlTaskCalls() const { return m_htmlTaskCalls; }
    // Per flex nesting depth (1 to kMaxFlexDepth; the flex layout holds a
    // FlexPassDepth per level): the roots whose relative descendant sizes
    // are to be resolved again. Outside a flex layout both do nothing.
    class FlexPassDepth
    {
    public:
        FlexPassDepth();
        ~FlexPassDepth();
        FlexPassDepth(const FlexPassDepth&) = delete;
        FlexPassDepth& operator=(const FlexPassDepth&) = delete;
    };
    static constexpr int kMaxFlexDepth = 32;
    static void queueDescendantVersionReset(UIWidget* widget);
    static void flushQueuedDescendantVersionResetsForCurrentDepth();
    static size_t getQueuedDescendantVersionResetCount();
    // How many flex layouts run on this thread, one inside the other.
    static int getFlexDepth();
    // The widgets of the nodes below this widget's HTML node that match a
    // selector list; null or empty for a widget not built from HTML.
    UIWidgetPtr querySelector(const std::string& selectors) const;
    std::vector<UIWidgetPtr> querySelectorAll(const std::string& selectors) const;

    // Read and written only by the widget report of g_stats: set on the widgets
    // it reaches from the root.
    bool isCensusMarked() const { return m_censusMarked; }
    void setCensusMarked(bool marked) { m_censusMarked = marked; }

protected:
    // The image, icon and text painters of drawSelf (ui_widget_image.cpp and
    // ui_widget_text.cpp).
    virtual void drawImage(const Rect& screenRect);
    virtual void drawIcon(const Rect& screenRect);
    virtual void drawText(const Rect& screenRect);
    // Widgets that make their image themselves (a generated code, say): the
    // texture replaces the image and sizes the widget as a loaded image does.
    void setImageTexture(std::shared_ptr<Texture> texture);
    const std::shared_ptr<BitmapFont>& getFontObject() const { return m_font; }
    // For widgets that hand their colour or image colour on to what they
    // show, so that their drawing only reads.
    virtual void onColorChange(const Color& /*color*/) {}
    virtual void onImageColorChange(const Color& /*color*/) {}

    // Raises the Lua event only when a script engine runs on this thread;
    // the widget layer is also used before and without one.
    template<typename... T>
    void raiseLuaEvent(const std::string& name, const T&... args);
    template<typename... T>
    bool raiseLuaBoolEvent(const std::string& name, const T&... args);
    // The layout a widget's first child brings it when none was set: an
    // anchor layout, or one of its kinds for widgets that anchor otherwise.
    virtual UILayoutPtr makeDefaultLayout();

private:
    // The text edit lays out, draws and scrolls the widget text itself.
    friend class UITextEdit;

    void internalDestroy();
    // The document's name when the widget's document is loaded, else null.
    const std::string* htmlDocumentName() const;
    UIWidgetPtr buildFromHtml(const std::string& text);
    // Runs one reader of style keys; when it throws, runs it again key by
    // key so that only the failing keys are lost, and logs each failure.
    void readStyleKeys(const CVMLNodePtr& styleNode, const std::function<void(const CVMLNodePtr&)>& reader);
    void reportStyleFailure(std::string_view what);
    bool conditionHolds(std::string_view conditionTag) const;
    void attachChildAt(size_t position, const UIWidgetPtr& child);
    void renumberChildren(size_t from, size_t to);
    bool refuseLoop(const UIWidgetPtr& child, std::string_view action);
    void setParentField(const UIWidgetPtr& child, bool replace = false);
    void clearParentField(const UIWidget& child);
    void disableChildForLock(const UIWidgetPtr& child);
    bool computeState(Fw::WidgetState state, bool newStatus) const;
    // In HTML mode overflow scroll and clip clip the children as well.
    bool clipsChildren() const
    {
        return hasProp(PropClipping) ||
               (isOnHtml() && (m_overflow == OverflowType::Scroll || m_overflow == OverflowType::Clip));
    }
    void drawChild(const UIWidgetPtr& child, const Rect& visibleRect, DrawPoolType drawPane);
    Rect childVisibleRect(const UIWidget& child, const Rect& visibleRect) const;
    void setBorderSide(size_t side, int width);
    void setBorderSideColor(size_t side, const Color& color);
    void recolorTextRuns(const Color& color);
    void notifyGeometryChange(const Rect& oldRect);
    bool shiftsHtmlDescendants() const;
    void shiftHtmlDescendants(const Point& delta);
    void completeMove();
    void setMargins(const EdgeGroup& margin, uint8_t edges);
    void setPaddings(const EdgeGroup& padding, uint8_t edges);
    UIWidgetList collectChildrenAt(const Point& childPos, bool (UIWidget::*covers)(const Point&) const) const;
    bool acceptsNewChild(const UIWidgetPtr& child, std::string_view action);
    void handChildToLayout(const UIWidgetPtr& child);
    UIAnchorLayoutPtr anchorLayoutForAdding();
    void restackChild(const UIWidgetPtr& child, bool toTop);
    UIWidgetList keyFocusChain() const;
    template<typename Handler>
    bool propagateKey(const Handler& handle);
    void cacheRectToWord();
    void initText();
    void clearTextMarkup();
    std::string overflowCut() const;
    Size textFittingSize() const;
    void resizeToTextFor(bool width, bool height);
    // The glyph quads of the text inside the screen rectangle.
    void cacheTextCoords(const Rect& screenRect);
    void applyTrueTypeStyle(const CVMLNodePtr& styleNode);
    bool applyTextStyleKey(const CVMLNodePtr& node);
    void layoutGlyphRects(const Rect& paddingRect, const Size& textBoxSize);
    // The base style keys as data (ui_widget_style_keys*.cpp): each row names
    // a key and the function that reads it. The tables are made in member
    // functions so that their readers may set what has no public setter.
    using StyleKeyReader = void (*)(UIWidget& widget, const CVMLNodePtr& node);
    struct StyleKeyRow
    {
        std::string_view key;
        StyleKeyReader read = nullptr;
    };
    static std::span<const StyleKeyRow> geometryStyleKeys();
    static std::span<const StyleKeyRow> looksStyleKeys();
    static std::span<const StyleKeyRow> borderStyleKeys();
    static std::span<const StyleKeyRow> iconStyleKeys();
    static std::span<const StyleKeyRow> behaviourStyleKeys();
    static std::span<const StyleKeyRow> layoutStyleKeys();
    static std::span<const StyleKeyRow> cssStyleKeys();
    // Every table's rows, in the order the readers take keys
    // (ui_widget_style_key_lookup.cpp); the reader of a key, or null.
    static std::vector<StyleKeyRow> styleKeyRows();
    static StyleKeyReader findStyleKeyReader(std::string_view key);
    // The readers that are not one row: the Lua keys, the anchors (matched by
    // prefix) and what the margin rows share.
    void applyScriptStyleKey(const CVMLNodePtr& node);
    void applyAnchorStyleKey(const CVMLNodePtr& node);
    void applyMarginSide(uint8_t edge, const std::string& value);
    void applyMarginShorthand(const std::string& value);

    // ---- identity and tree ----------------------------------------------
    std::string m_id;
    std::string m_htmlId;
    uint32_t m_htmlRootId = 0;
    int32_t m_childInsertIndex = -1;
    std::weak_ptr<UIWidget> m_parent;
    UIWidgetList m_children;
    WidgetHtmlNodePtr m_htmlNode;
    CVMLNodePtr m_style;
    std::string m_source;
    int32_t m_childIndex = -1;
    uint8_t m_eventListeners = EVENT_NONE;
    UILayoutPtr m_layout;
    UIWidgetList m_lockedChildren;
    UIWidgetPtr m_focusedChild;
    // Every entry names one of the children, which the list already owns.
    absl::flat_hash_map<std::string, std::weak_ptr<UIWidget>> m_childrenById;
    absl::flat_hash_map<std::string, std::function<void()>> m_onDestroyCallbacks;
    Timer m_clickTimer;
    bool m_clickTimerStopped = true;
    Fw::FocusReason m_lastFocusReason = Fw::FocusByProgram;
    Fw::AutoFocusPolicy m_autoFocusPolicy = Fw::AutoFocusPolicyLast;
    uint64_t m_flags = PropEnabled | PropVisible | PropFocusable | PropFirstOnStyle;
    int32_t m_states = Fw::StateDefault;

    // ---- geometry ----------------------------------------------------------
    Rect m_rect;
    // Where the widget was when the pending move began.
    Rect m_rectBeforeMove;
    Point m_virtualOffset;
    Size m_minSize{-1, -1};
    Size m_maxSize{-1, -1};
    EdgeGroup m_margin;
    EdgeGroup m_padding;
    struct
    {
        bool top = false, bottom = false, left = false, right = false;
    } m_autoMargin;

    // ---- input ---------------------------------------------------------------
    uint16_t m_autoRepeatDelay = 500;
    Point m_lastClickPosition;
    absl::flat_hash_map<int, int> m_sounds;

    // ---- style ---------------------------------------------------------------
    CVMLNodePtr m_stateStyle;
    // What the keys the conditional styles changed were before them, for the
    // keys the style node does not define.
    CVMLNodePtr m_stateStyleBaseline;
    // Nesting of immediate conditional rebuilds; bounds styles whose keys
    // keep changing the states they depend on.
    uint8_t m_styleUpdateDepth = 0;
    // Set when a key of the running application failed.
    bool m_styleApplyFailed = false;
    bool m_conditionIf = false;
    bool m_untrustedMarkup = false;

    // ---- text ------------------------------------------------------------------
    uint8_t m_textDrawOrder = 0;
    Rect m_textCachedScreenCoords;
    Size m_textSize{-1, -1};
    Size m_htmlTextIntrinsicSize{-1, -1};
    int32_t m_lastWrapWidth = -1;
    WrapOptions m_wrapOptions;
    std::vector<Point> m_glyphsPositions;
    std::vector<Rect> m_glyphsRects;
    std::string m_text;
    std::string m_drawText;
    Fw::AlignmentFlag m_textAlign = Fw::AlignCenter;
    Point m_textOffset;
    std::string m_overflowString = "...";
    std::shared_ptr<BitmapFont> m_font;
    std::vector<std::pair<int, Color>> m_colorCoordsRuns;
    std::vector<std::pair<int, Color>> m_drawTextColors;
    Color m_baseColor = Color::white;
    std::shared_ptr<CoordsBuffer> m_coordsBuffer;
    std::vector<std::pair<Color, std::shared_ptr<CoordsBuffer>>> m_colorCoordsBuffers;
    float m_fontScale = 1.0f;
    uint16_t m_textOverflowLength = 0;
    std::shared_ptr<CoordsBuffer> m_underlineBuffer;
    std::vector<TextWordRect> m_rectToWord;
    std::vector<TextEvent> m_textEvents;
    int32_t m_strokeWidth = 0;
    Color m_strokeColor = Color::black;
    std::string m_ttfSource;
    std::string m_ttfName;
    int32_t m_ttfSize = 0;
    const AtlasRegion* m_seenAtlasRegion = nullptr;

    // ---- image and icon ----------------------------------------------------------
    void initImage();
    void invalidateImageCache() { m_imageCachedScreenCoords = Rect(); }
    bool applyImageStyleKey(const CVMLNodePtr& node);
    void applyImageSourceStyleKey(const CVMLNodePtr& node);
    std::shared_ptr<Texture> loadInlineImage(const std::string_view data) const;
    void restartImageAnimation();
    void resizeToImage();
    void buildImageCoords(const Rect& screenRect, const AtlasRegion* region);
    Rect iconDestination(const Rect& screenRect) const;

    std::string m_imageSource;
    std::shared_ptr<Texture> m_imageTexture;
    Rect m_imageRect;
    Rect m_imageClip;
    Color m_imageColor = Color::white;
    EdgeGroup m_imageBorder;
    uint8_t m_imageDrawOrder = 0;
    Rect m_imageCachedScreenCoords;
    // The coordinates built for m_imageCachedScreenCoords (invalid: rebuild),
    // with the texture's atlas region at the time.
    std::shared_ptr<CoordsBuffer> m_imageCoordsBuffer;
    const AtlasRegion* m_imageAtlasRegion = nullptr;
    uint32_t m_currentFrame = 0;
    Timer m_animationTimer;
    std::shared_ptr<Texture> m_icon;
    Color m_iconColor = Color::white;
    Rect m_iconRect;
    Rect m_iconClip;
    Fw::AlignmentFlag m_iconAlign = Fw::AlignNone;
    Point m_iconOffset;
    uint8_t m_iconDrawOrder = 0;

    // ---- drawing -------------------------------------------------------------------
    Color m_color = Color::white;
    Color m_backgroundColor = Color::alpha;
    Rect m_backgroundRect;
    EdgeGroup m_borderWidth;
    Color m_borderColor[4] = {Color::black, Color::black, Color::black, Color::black};
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    std::shared_ptr<PainterShaderProgram> m_shader;
    uint8_t m_backgroundDrawOrder = 0;
    uint8_t m_borderDrawOrder = 0;

    // ---- CSS box state ------------------------------------------------------------
    void setPixelOffset(CssLength& offset, int px);
    void setPositionType(const std::string& word);
    std::optional<int> resolvedWidth(int availWidth, bool flexItem) const;
    void reapplyDimension(bool isWidth);
    void reapplyPixelSizes();
    void showVerticalScrollBar();
    void buildVerticalScrollBar();

    DisplayType m_display = DisplayType::Inline;
    DisplayType m_displayBeforeCondition = DisplayType::Inline;
    // Set while a false condition result hides the widget.
    bool m_hiddenByCondition = false;
    PositionType m_positionType = PositionType::Static;
    FloatType m_float = FloatType::None;
    ClearType m_clear = ClearType::None;
    JustifyItemsType m_justifyItems = JustifyItemsType::Normal;
    OverflowType m_overflow = OverflowType::Hidden;
    Fw::AlignmentFlag m_placement = Fw::AlignNone;
    bool m_inHtmlFlow = true;
    CssLength m_cssWidth, m_cssHeight, m_lineHeight;
    CssLength m_top{Unit::Auto}, m_right{Unit::Auto}, m_bottom{Unit::Auto}, m_left{Unit::Auto};
    UIWidgetPtr m_verticalScrollBar;
    HtmlTaskCalls m_htmlTaskCalls;
    bool m_flexLayoutActive = false;
    int m_tableColumnShift = 0;
    AbsoluteMargins m_absoluteMargins;
    // The flex values live here; style() refreshes the rest of the record.
    mutable StyleRecord m_styleRecord;

    bool m_censusMarked = false;
};

#include "ui/ui_widget_events.h"
