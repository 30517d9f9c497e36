#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/app/platform.h"
#include "core/app/scheduled_event.h"
#include "core/app/seams/widget_census.h"
#include "core/cvml/cvml_declarations.h"
#include "graphics/input_event.h"
#include "ui/ui_widget.h"

// Owns the root of the widget tree, and is the census the statistics report
// reads the widgets through.
class UIManager final : public WidgetCensus
{
public:
    UIManager();
    ~UIManager() override;
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    void init();
    // Destroys the tree and drops the root, and with it every widget that only
    // the tree holds. Must run before process exit, while g_stats still exists.
    void terminate();
    // The root widget keeps its top-left corner and takes the window's size.
    void resize(const Size& size);

    UIWidgetPtr getRootWidget() const { return m_rootWidget; }
    UIWidgetPtr getMouseReceiver() const { return m_mouseReceiver; }
    UIWidgetPtr getKeyboardReceiver() const { return m_keyboardReceiver; }
    UIWidgetPtr getHoveredWidget() const { return m_hoveredWidget; }
    UIWidgetPtr getPressedWidget() const { return m_pressedWidget; }
    // Widgets built from HTML under the pointer, deepest first: those that
    // are hovered, and those the left press landed on.
    const UIWidgetList& getHoveredPath() const { return m_hoveredPath; }
    const UIWidgetList& getPressedPath() const { return m_pressedPath; }
    UIWidgetPtr getDraggingWidget() const { return m_draggingWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }
    // The widgets' grabs; ungrabbing hands the receiver back to the root.
    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    // Outlines every widget's rectangle while drawing, for finding layout
    // mistakes on the screen.
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }
    // Builds the foreground user-interface pool from the widget tree, on the
    // thread that prepares that pool; other pool types draw nothing.
    void render(DrawPoolType drawPane);

    // ---- input routing (ui_manager_input.cpp) ------------------------------
    // Routes one window event to the widgets.
    void inputEvent(const InputEvent& event);
    // The pointer where the last routed mouse event put it. Hover follows the
    // events this thread has routed, not the window's newer position.
    const Point& getMousePosition() const { return m_mousePosition; }
    // The old pressed widget is offered the click when clicks is true and the
    // point lies inside it.
    void updatePressedWidget(const UIWidgetPtr& newWidget, const Point& point, bool clicks);
    // The same for widgets built from HTML, which are pressed along the whole
    // path under the pointer (deepest first): the new path is pressed, then
    // every entry of the old one, outermost first, is offered the click when
    // the point lies inside it, and released.
    void updatePressedWidgetHTML(const UIWidgetList& path, const Point& point, bool clicks);
    // Ends the current drag, offering a drop at the point when there is one,
    // then offers newWidget a drag. True when the drag's leave handler or the
    // new widget's enter handler answered true.
    bool updateDraggingWidget(const UIWidgetPtr& newWidget, const std::optional<Point>& point);
    // Recomputes the hovered widget now, or once at the end of the
    // dispatcher pass however often it is asked.
    void updateHoveredWidget(bool now = false);
    void updateHoveredText(bool now = false);

    // What the widget tree reports.
    void onWidgetAppear(const UIWidgetPtr& widget);
    void onWidgetDisappear(const UIWidgetPtr& widget);
    // Forgets a destroyed widget wherever the manager still refers to it.
    void onWidgetDestroy(const UIWidgetPtr& widget);

    Reading readWidgets(const std::set<UIWidget*>& liveWidgets) override;

    // ---- style registry (ui_manager_styles.cpp) -----------------------------
    // Imports the style declarations ("Name < Base") of a style file, then its
    // aliases; with variants, then the files of this device and system
    // beside it. False when the file or one of its declarations failed.
    bool importStyle(const std::string& fileName, bool withVariants = false);
    // Exceptions pass to the caller.
    void importStyleFromCVML(const CVMLDocumentPtr& document);
    void importStyleFromCVML(const CVMLNodePtr& declaration);
    // The registered node itself (never change it); a name beginning with
    // "UI" makes the class's style on first use.
    CVMLNodePtr getStyle(std::string_view styleName);
    std::string getStyleName(std::string_view styleName);
    std::string getStyleClass(std::string_view styleName);
    void clearStyles();
    void registerGlobalAliases(const CVMLDocumentPtr& document);
    void resolveStyleAliases(const CVMLNodePtr& node) const;
    const CVMLVariableMap& getGlobalAliases() const { return m_globalAliases; }
    // "dir/buttons.cvui" with "mobile" gives "dir/mobile.buttons".
    static std::string getDeviceStyleName(std::string_view path, std::string_view shortName);
    // "dir/window.cvui" with "windows" gives "dir/window.windows".
    static std::string getDeviceUIName(std::string_view path, std::string_view shortName);

    // ---- widgets from markup (ui_manager_markup.cpp) ------------------------
    // Reads a UI file, its device and system variants and their styles, and
    // builds its main widget under parent. Empty on any failure, logged.
    UIWidgetPtr loadUI(const std::string& file, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& file) { return loadUI(file, m_rootWidget); }
    // As loadUI over markup in memory, without variants. Unless trusted, keys
    // that run Lua ("!", "@", "&" keys and "__class") are dropped with a
    // warning, since such text is often built from outside strings.
    UIWidgetPtr loadUIFromString(const std::string& text, const UIWidgetPtr& parent, bool trusted = false);
    // The document's one main widget node; throws when it has two.
    static CVMLNodePtr findMainWidgetNode(const CVMLDocumentPtr& document);
    // The main widget node of the variant file for that system or device,
    // after importing its styles. Throws on errors, a missing file among them.
    CVMLNodePtr loadDeviceUI(const std::string& file, OperatingSystem os);
    CVMLNodePtr loadDeviceUI(const std::string& file, DeviceType device);
    // Builds the widget a node declares and its children; throws on errors,
    // after destroying whatever it had built.
    UIWidgetPtr createWidgetFromCVML(const CVMLNodePtr& node, const UIWidgetPtr& parent);
    UIWidgetPtr createWidget(std::string_view styleName, const UIWidgetPtr& parent);

private:
    // The main widget node of a parsed UI document, after importing its
    // styles and aliases.
    CVMLNodePtr importUIDocument(const CVMLDocumentPtr& document);
    CVMLNodePtr loadVariantUI(const std::string& file, std::string_view shortName, std::string_view kind);
    // A widget a build is inside: its registered style, and whether the build
    // went on into that style's own child declarations, where meeting the
    // style again would repeat without end.
    struct BuildStep
    {
        CVMLNodePtr style;
        bool intoStyle = false;
    };
    using BuildPath = std::vector<BuildStep>;
    static void refuseStyleLoop(const BuildPath& path, const CVMLNodePtr& style);
    UIWidgetPtr buildWidget(const CVMLNodePtr& node, const UIWidgetPtr& parent, UIWidgetPtr& built, BuildPath& path);
    // A registered style and the child declarations it brings of its own.
    struct StyleOrigin
    {
        CVMLNodePtr style;
        CVMLNodeList declared;
    };
    void buildChildren(const UIWidgetPtr& widget, const CVMLNodePtr& style, const StyleOrigin& origin, BuildPath& path);
    void onMousePress(const InputEvent& event);
    void onMouseRelease(const InputEvent& event);
    void onMouseMove(const InputEvent& event);
    void onMouseWheel(const InputEvent& event);
    void startDragWhenFarEnough(const InputEvent& event);
    void computeHoveredWidget();
    void updateHoveredPath(const UIWidgetList& path);
    void releasePressed(const Point& point, bool clicks);
    void computeHoveredText();
    void keepForLeakCheck(const UIWidgetPtr& widget);
    void checkDestroyedWidgets();

    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    UIWidgetList m_hoveredPath;
    UIWidgetList m_pressedPath;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    bool m_textHoverUpdateScheduled = false;
    std::string m_hoveredWord;
    Point m_mousePosition;
    // Destroyed widgets held until the leak check looks at their references.
    UIWidgetList m_destroyedWidgets;
    ScheduledEventPtr m_checkEvent;
    // Every style under its name and its lower-cased name.
    absl::flat_hash_map<std::string, CVMLNodePtr> m_styles;
    CVMLVariableMap m_globalAliases;
};

extern UIManager g_ui;
