#include "game/client.h"

void Client::init(const std::vector<std::string>& /*args*/)
{
    registerLuaFunctions();
}

void Client::terminate()
{
    m_registered = false;
}

void Client::registerLuaFunctions()
{
    if (m_registered || !m_registration)
        return;
    m_registration();
    m_registered = true;
}
