#pragma once

#include <cstdint>

// The game configuration: built-in defaults that a data directory may change.
class GameConfig
{
public:
    // The side of a sprite tile in pixels.
    uint8_t getSpriteSize() const { return m_spriteSize; }
    void setSpriteSize(uint8_t size) { m_spriteSize = size; }

    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    // Scripts raise the newest client version the session accepts.
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }

private:
    uint8_t m_spriteSize = 32;
    uint16_t m_lastSupportedVersion = 740;
};

extern GameConfig g_gameConfig;
