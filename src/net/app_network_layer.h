#pragma once

#include "core/app/app_layers.h"

// The network's step in the application's loops: polls the connections'
// context and stops it at shut-down; starts and stops the relay thread.
class AppNetworkLayer final : public NetworkLayer
{
public:
    void init() override;
    void poll() override;
    void terminate() override;
};

extern AppNetworkLayer g_appNetworkLayer;
