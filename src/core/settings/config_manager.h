#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/config.h"

// The settings document, the further documents the scripts load by name, and
// the values of the public configuration file "config.ini".
class ConfigManager
{
public:
    // Makes the (unbound) settings document and reads "config.ini".
    void init();
    // Saves the settings and drops every document; listed ones are not saved.
    void terminate();

    ConfigPtr getSettings() const { return m_settings; }
    // Null for an empty name or a file that was not read.
    ConfigPtr loadSettings(const std::string& fileName);
    void saveSettings();

    // A listed document by its exact name; never the settings.
    ConfigPtr get(const std::string& fileName) const;
    // The listed document of that name, or a newly read one; null when the
    // file is missing or unreadable.
    ConfigPtr load(const std::string& fileName);
    // As load, but a missing file is created empty. A file that exists and
    // cannot be parsed is left alone: the result is then an empty, unbound,
    // unlisted Config that saves nowhere.
    ConfigPtr create(const std::string& fileName);
    bool unload(const std::string& fileName);
    // Takes the document off the list without unloading it.
    void remove(const ConfigPtr& config);

    // Reads the public configuration; a missing or broken file keeps defaults.
    void loadPublicConfig(const std::string& fileName);

    // The largest side of any texture atlas; never below 2048.
    uint16_t getMaxAtlasSize() const { return m_maxAtlasSize; }
    // 0: the graphics device's largest texture; -1 (any negative value in
    // the file): no atlas.
    int32_t getMapAtlasSize() const { return m_mapAtlasSize; }
    int32_t getForegroundAtlasSize() const { return m_foregroundAtlasSize; }
    // Empty: the game configuration's font stays.
    const std::string& getWidgetFont() const { return m_widgetFont; }
    const std::string& getStaticTextFont() const { return m_staticTextFont; }
    const std::string& getAnimatedTextFont() const { return m_animatedTextFont; }
    const std::string& getCreatureTextFont() const { return m_creatureTextFont; }
    const std::string& getItemCountFont() const { return m_itemCountFont; }

private:
    ConfigPtr m_settings;
    std::vector<ConfigPtr> m_configs;

    uint16_t m_maxAtlasSize = 8192;
    int32_t m_mapAtlasSize = 0;
    int32_t m_foregroundAtlasSize = 2048;
    std::string m_widgetFont;
    std::string m_staticTextFont;
    std::string m_animatedTextFont;
    std::string m_creatureTextFont;
    std::string m_itemCountFont;
};

extern ConfigManager g_configs;
