// The registry's legacy data file: one record per client id of each category.

#include "core/app/logger.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "game/assets/thing_type_manager.h"
#include "script/lua_interface.h"

namespace {

// Item records start at this id, so item slots 0 to 99 keep the null type.
constexpr uint16_t kFirstItemId = 100;
constexpr uint32_t kRevisionMask = 0xFFFF;

} // namespace

bool ThingTypeManager::loadDat(std::string file)
{
    // Reset before reading, so a failed load does not report itself as loaded.
    m_datLoaded = false;
    m_datSignature = 0;
    m_contentRevision = 0;
    try {
        file = ResourceManager::guessFilePath(file, "dat");
        const FileStreamPtr stream = g_resources.openFile(file);
        stream->cache();

        m_datSignature = stream->getU32();
        // The low 16 bits: 0x12345678 gives 0x5678.
        m_contentRevision = uint16_t(m_datSignature & kRevisionMask);

        // The file gives the highest ids of all categories before the first record, so this cannot
        // be merged with the loop below. The highest id is inclusive, hence the extra slot.
        for (size_t category = 0; category < ThingLastCategory; ++category) {
            const uint16_t highest = stream->getU16();
            m_thingTypes[category].clear();
            m_thingTypes[category].resize(size_t(highest) + 1, m_nullThingType);
        }
        for (size_t category = 0; category < ThingLastCategory; ++category) {
            const uint16_t first = category == ThingCategoryItem ? kFirstItemId : 1;
            auto& table = m_thingTypes[category];
            // Records carry no id here, so they must be read in id order without skipping one. The
            // counter is wider than 16 bits because a table of 65536 slots would make a 16-bit one
            // wrap forever.
            for (size_t id = first; id < table.size(); ++id) {
                auto type = std::make_shared<ThingType>();
                type->unserialize(uint16_t(id), ThingCategory(category), stream);
                table[id] = std::move(type);
            }
        }

        m_datLoaded = true;
        // Called after the flag is set, so script code that asks sees the data as loaded.
        g_lua.callGlobalField("g_things", "onLoadDat", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat '{}': {}", file, e.what());
        return false;
    }
}
