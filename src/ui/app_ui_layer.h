#pragma once

#include "core/app/app_layers.h"

// The application's access to the user interface.
class AppInterfaceLayer final : public InterfaceLayer
{
public:
    void init() override;
    void terminate() override;
    void resize(const Size& size) override;
    void render() override;
    void routeInput(std::function<void(std::function<void()>)> route) override;
};

extern AppInterfaceLayer g_appInterfaceLayer;
