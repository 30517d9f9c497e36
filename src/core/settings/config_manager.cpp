/*
 * Keeps three kinds of configuration: one settings document, a list of further documents found by
 * name, and plain values read from an INI file. init must run first, since the settings calls do
 * nothing useful until it has made the document. A listed document is shared: load hands out the
 * same object while it stays bound to its name, and create builds on load. terminate saves only
 * the settings, waits for background writers and empties the list.
 */
#include "core/settings/config_manager.h"

#include <algorithm>
#include <exception>

#include <INIReader.h>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"

namespace {

// Applied after the 16-bit clamp, so 1024, 0 or a negative number in the file all end up as 2048.
constexpr uint16_t kMinMaxAtlasSize = 2048;

// The sizes are 16-bit: values outside that range are clamped, not wrapped.
uint16_t readSize(const INIReader& reader, const std::string& section, const std::string& key, uint16_t current)
{
    // The current value is the fallback for an absent key. The clamp comes before the narrowing:
    // 70000 gives 65535, where a bare cast would give 4464.
    const long value = reader.GetInteger(section, key, current);
    return uint16_t(std::clamp<long>(value, 0, UINT16_MAX));
}

// An atlas side: a negative value turns the atlas off.
int32_t readAtlasSide(const INIReader& reader, const std::string& key, int32_t current)
{
    const long value = reader.GetInteger("graphics", key, current);
    // Zero passes through unchanged because it has its own meaning; -5 becomes -1 and 70000
    // becomes 65535.
    return value < 0 ? -1 : int32_t(std::min<long>(value, UINT16_MAX));
}

} // namespace

void ConfigManager::init()
{
    m_settings = std::make_shared<Config>();
    loadPublicConfig("config.ini");
}

void ConfigManager::terminate()
{
    if (m_settings) {
        try {
            m_settings->save();
        } catch (const std::exception& error) {
            // Shut-down goes on; only a refused file name gets here.
            g_logger.error("Unable to save the settings: {}", error.what());
        }
        // unload drops the document and its name, so a snapshot still with the background writer
        // is finished first.
        m_settings->waitForSave();
        m_settings->unload();
        m_settings.reset();
    }
    for (const auto& config : m_configs) {
        config->waitForSave();
        config->unload();
    }
    m_configs.clear();
}

ConfigPtr ConfigManager::loadSettings(const std::string& fileName)
{
    if (fileName.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    if (!m_settings)
        return nullptr;
    // Null does not always mean unbound: after a missing file the settings keep the name, and a
    // later saveSettings creates the file.
    return m_settings->load(fileName) ? m_settings : nullptr;
}

void ConfigManager::saveSettings()
{
    if (m_settings)
        m_settings->save();
}

ConfigPtr ConfigManager::get(const std::string& fileName) const
{
    const auto found = std::find_if(m_configs.begin(), m_configs.end(),
                                    [&](const ConfigPtr& config) { return config->getFileName() == fileName; });
    return found != m_configs.end() ? *found : nullptr;
}

ConfigPtr ConfigManager::load(const std::string& fileName)
{
    if (fileName.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    // A listed document is not read again, so its unsaved changes survive a repeated load.
    if (auto config = get(fileName))
        return config;
    auto config = std::make_shared<Config>();
    if (!config->load(fileName))
        return nullptr;
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::create(const std::string& fileName)
{
    if (auto config = load(fileName))
        return config;
    auto config = std::make_shared<Config>();
    // The failed load above does not tell a missing file from an unreadable one. Loading into a
    // Config kept here does, through isLoaded.
    config->load(fileName);
    // Still bound only when the file is missing: an unreadable one is kept.
    if (config->isLoaded()) {
        config->save();
        m_configs.push_back(config);
    }
    return config;
}

bool ConfigManager::unload(const std::string& fileName)
{
    const auto config = get(fileName);
    if (!config)
        return false;
    config->waitForSave();
    if (config->isLoaded())
        config->unload();
    // The list is searched by pointer, which still works now that unload has cleared the name. The
    // local pointer keeps the Config alive until the return.
    remove(config);
    return true;
}

void ConfigManager::remove(const ConfigPtr& config)
{
    std::erase(m_configs, config);
}

void ConfigManager::loadPublicConfig(const std::string& fileName)
{
    try {
        const std::string text = g_resources.readFileContents(fileName);
        const INIReader reader(text.data(), text.size());
        // Only negative results stop here. A positive one is the number of the first line that
        // failed to parse, and the keys that were read still apply.
        if (reader.ParseError() < 0) {
            g_logger.error("Failed to read config cvml '{}''", fileName);
            return;
        }
        // Each read passes the member itself as the fallback, so a second call builds on the
        // values of the first, not on the initial defaults.
        m_maxAtlasSize = readSize(reader, "graphics", "maxAtlasSize", m_maxAtlasSize);
        m_maxAtlasSize = std::max(m_maxAtlasSize, kMinMaxAtlasSize);
        m_mapAtlasSize = readAtlasSide(reader, "mapAtlasSize", m_mapAtlasSize);
        m_foregroundAtlasSize = readAtlasSide(reader, "foregroundAtlasSize", m_foregroundAtlasSize);
        m_widgetFont = reader.Get("font", "widget", m_widgetFont);
        m_staticTextFont = reader.Get("font", "static-text", m_staticTextFont);
        m_animatedTextFont = reader.Get("font", "animated-text", m_animatedTextFont);
        m_creatureTextFont = reader.Get("font", "creature-text", m_creatureTextFont);
        m_itemCountFont = reader.Get("font", "item-count", m_itemCountFont);
    } catch (const std::exception& error) {
        g_logger.error("Failed to parse public config '{}': {}", fileName, error.what());
    }
}
