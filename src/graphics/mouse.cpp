/*
 * Maps cursor names to the window's ids and keeps a stack of the ids pushed for display. Loading
 * fills the map through addCursor; pushing and popping look names up there, then tell the window
 * which id to show. The stack holds ids rather than names, so replacing or forgetting a name does
 * not alter entries already pushed.
 */
#include "graphics/mouse.h"

#include <algorithm>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/string.h"
#include "graphics/platform_window.h"

Mouse::Mouse() = default;

Mouse::Mouse(PlatformWindow& window) : m_window(&window) {}

PlatformWindow& Mouse::window() const
{
    return m_window ? *m_window : g_window;
}

void Mouse::init() {}

void Mouse::terminate()
{
    m_cursors.clear();
}

void Mouse::loadCursors(const std::string& file)
{
    try {
        const auto document = CVMLDocument::parse(ResourceManager::guessFilePath(file, "cvml"));
        const auto cursors = document->at("Cursors");
        for (const auto& cursor : cursors->children()) {
            const auto hotSpot = cursor->at("hot-spot")->value<Point>();
            // Image paths are relative to the file that names them.
            const auto image = stdext::resolve_path(cursor->at("image")->value<std::string>(), cursor->source());
            // A cursor that the window rejects is only logged in there, and the loop goes on with
            // the next one.
            addCursor(cursor->tag(), image, hotSpot);
        }
        // Shown without being pushed, so isCursorChanged does not report it.
        if (const auto found = m_cursors.find("default"); found != m_cursors.end())
            window().setMouseCursor(found->second);
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to load cursors file: {}", e.what());
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    const int id = window().loadMouseCursor(file, hotSpot);
    if (id < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    m_cursors[name] = id;
}

bool Mouse::pushCursor(const std::string& name)
{
    const auto found = m_cursors.find(name);
    if (found == m_cursors.end())
        return false;
    window().setMouseCursor(found->second);
    m_cursorStack.push_back(found->second);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if (m_cursorStack.empty())
        return;

    const auto found = name.empty() ? m_cursors.end() : m_cursors.find(name);
    // The end iterator stands for both an empty and an unknown name.
    if (found == m_cursors.end()) {
        m_cursorStack.pop_back();
    } else {
        const auto topmost = std::find(m_cursorStack.rbegin(), m_cursorStack.rend(), found->second);
        // A known cursor that is not on the stack changes nothing, not even what is shown.
        if (topmost == m_cursorStack.rend())
            return;
        // A reverse iterator's base is one element further on, hence the step before converting.
        // Popping id 4 from 4, 7, 4, 9 leaves 4, 7, 9, and 9 stays shown.
        m_cursorStack.erase(std::next(topmost).base());
    }

    if (!m_cursorStack.empty())
        window().setMouseCursor(m_cursorStack.back());
    else if (const auto fallback = m_cursors.find("default"); fallback != m_cursors.end())
        window().setMouseCursor(fallback->second);
    else
        window().restoreMouseCursor();
}

bool Mouse::isPressed(Fw::MouseButton button) const
{
    return window().isMouseButtonPressed(button);
}

int Mouse::getCursorId(const std::string& name) const
{
    const auto found = m_cursors.find(name);
    return found == m_cursors.end() ? -1 : found->second;
}
