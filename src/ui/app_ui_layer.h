#pragma once

#include "core/app/app_layers.h"
#include "graphics/text/cached_text.h"

// The application's access to the user interface.
class AppInterfaceLayer final : public InterfaceLayer
{
public:
    void init() override;
    void terminate() override;
    void resize(const Size& size) override;
    void render() override;
    void routeInput(std::function<void(std::function<void()>)> route) override;

private:
    // While no script has put a widget on the screen, the window shows the
    // application's name and version in the default font, so a start that
    // loaded no interface is plain to see.
    void drawStartText();

    CachedText m_startText;
};

extern AppInterfaceLayer g_appInterfaceLayer;
