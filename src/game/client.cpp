#include "game/client.h"

#include "game/map/minimap.h"

void Client::init(const std::vector<std::string>& /*args*/)
{
    registerLuaFunctions();
    // The map's own start comes before this one when it joins.
    g_minimap.init();
}

void Client::terminate()
{
    g_minimap.terminate();
    m_registered = false;
}

void Client::registerLuaFunctions()
{
    if (m_registered || !m_registration)
        return;
    m_registration();
    m_registered = true;
}
