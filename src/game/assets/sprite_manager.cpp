/*
 * Opens a sprite file, either a .spr file or a .cwm archive of PNG images, and reads single
 * sprites from it on request. loadSpr picks the format and fills the offsets, counts and index
 * that later reads depend on; load opens the streams, one per worker when textures load
 * asynchronously. getSpriteImage is the entry for readers: it passes newer protocols on to
 * g_spriteAppearances, otherwise claims a stream slot, reads the record and decodes it. A slot's
 * stream has a single position, so its state flag admits one reader at a time, and a reader that
 * finds it taken gives up at once with isLoading set.
 */
#include "game/assets/sprite_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "core/stdext/thread.h"
#include "game/assets/sprite_appearances.h"
#include "game/session/game_config.h"
#include "game/session/game_features.h"
#include "graphics/image.h"
#include "script/lua_interface.h"

namespace {

constexpr uint16_t kLastLegacyProtocol = 1280;
constexpr uint8_t kCwmVersion = 1;
constexpr int kMinCwmSpriteSize = 33;
constexpr uint32_t kColorKeyBytes = 3;
constexpr size_t kRunHeaderBytes = 4;
constexpr size_t kMaxColouredRun = 4096;
// More transparent pixels than this mark a tile as having transparency.
constexpr size_t kTransparentPixelsAllowed = 4;

uint16_t readU16(const uint8_t* data)
{
    return uint16_t(data[0] | (data[1] << 8));
}

// The sprite id of an archive entry: the name's leading decimal number.
uint32_t spriteIdOfName(const std::string& name)
{
    // strtoll reports overflow only through errno and never clears it, so an old ERANGE would
    // otherwise be mistaken for a new one.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(name.c_str(), &end, 10);
    if (end == name.c_str())
        throw stdext::exception("sprite name '{}' does not start with a number", name);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw stdext::exception("sprite name '{}' is out of range", name);
    // A negative number wraps to a large unsigned id. getSpriteImageHd converts its id in the same
    // way, so both sides still agree on the key.
    return uint32_t(int32_t(value));
}

// One buffer per thread, reused for each record to avoid an allocation per sprite. It only grows,
// so its size can exceed the current record, and its content lasts until the same thread reads its
// next sprite.
std::vector<uint8_t>& recordBuffer()
{
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

} // namespace

// An archive takes precedence over a .spr file of the same name. If the archive exists but fails
// to load, the result is false and the .spr file is not tried.
bool SpriteManager::loadSpr(std::string file)
{
    m_archive = false;
    m_loaded = false;
    m_signature = 0;
    m_spritesCount = 0;

    const std::string archivePath = ResourceManager::guessFilePath(file, "cwm");
    if (g_resources.fileExists(archivePath)) {
        m_archive = true;
        return loadCwmSpr(archivePath);
    }
    const std::string spritePath = ResourceManager::guessFilePath(file, "spr");
    if (g_resources.fileExists(spritePath))
        return loadRegularSpr(spritePath);
    return false;
}

// Replaces all slots, destroying the old ones. No thread may be inside getSpriteImage at that
// time, because it works on a plain pointer to its slot.
void SpriteManager::load()
{
    const size_t workers = g_asyncDispatcher ? std::max<size_t>(1, g_asyncDispatcher->getThreadCount()) : 1;
    m_slots.clear();
    m_slots.resize(workers);
    for (auto& slot : m_slots)
        slot = std::make_unique<StreamSlot>();

    // This choice has to match slotForThisThread: in asynchronous mode any slot can be picked, so
    // each needs its own stream; otherwise only the front slot is used, and a single cached stream
    // is enough.
    if (g_app.isLoadingAsyncTexture()) {
        for (auto& slot : m_slots)
            slot->stream = g_resources.openFile(m_spriteFile);
    } else {
        m_slots.front()->stream = g_resources.openFile(m_spriteFile);
        m_slots.front()->stream->cache();
    }
}

// Opens the streams again but keeps the count, offsets and index from the last load, so the file
// has to have the same content as before.
void SpriteManager::reload()
{
    if (!m_spriteFile.empty())
        load();
}

// With the count at 0 and no slots, reads return null until the next load. The file name is kept,
// which is what reload tests.
void SpriteManager::unload()
{
    m_signature = 0;
    m_spritesCount = 0;
    m_loaded = false;
    m_slots.clear();
}

bool SpriteManager::loadRegularSpr(std::string file)
{
    try {
        m_spriteFile = ResourceManager::guessFilePath(file, "spr");
        load();
        FileStream& stream = *m_slots.front()->stream;
        m_signature = stream.getU32();
        // The count is 4 bytes wide with extended sprites and 2 without, so the offset table
        // starts at byte 8 or byte 6. The feature therefore has to be set before the file is
        // loaded; a wrong setting shifts every later read.
        m_spritesCount = gameFeatures().getFeature(Crv::kFeatureExtendedSprites) ? stream.getU32() : stream.getU16();
        m_dataOffset = stream.tell();
        m_archive = false;
        m_loaded = true;
        g_lua.callGlobalField("g_sprites", "onLoadSpr", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        // Without slots, getSpriteImage finds no stream and returns null instead of reading a
        // half-opened file.
        m_slots.clear();
        return false;
    }
}

bool SpriteManager::loadCwmSpr(std::string file)
{
    m_cwmSpritesMetadata.clear();
    if (g_gameConfig.getSpriteSize() < kMinCwmSpriteSize) {
        g_logger.error("Change your sprite size to 64x64 or larger for CWM support '{}'", file);
        return false;
    }
    try {
        m_spriteFile = ResourceManager::guessFilePath(file, "cwm");
        load();
        FileStream& stream = *m_slots.front()->stream;
        const uint8_t version = stream.getU8();
        if (version != kCwmVersion) {
            g_logger.error("Invalid CWM file version - {} in '{}'", version, file);
            m_slots.clear();
            return false;
        }
        // The index is built and checked as a local value, so an exception on the way leaves no
        // partial entries in the members.
        CwmIndex index = readArchiveIndex(stream);
        m_dataOffset = index.dataOffset;
        m_cwmSpritesMetadata = std::move(index.entries);
        m_spritesCount = index.spritesCount;
        if (m_spritesCount == 0) {
            g_logger.error("Failed to load sprites from '{}' - no sprites", file);
            m_slots.clear();
            return false;
        }
        m_archive = true;
        m_loaded = true;
        g_lua.callGlobalField("g_sprites", "onLoadCWMSpr", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        m_cwmSpritesMetadata.clear();
        m_slots.clear();
        return false;
    }
}

CwmIndex SpriteManager::readArchiveIndex(FileStream& stream)
{
    CwmIndex index;
    index.spritesCount = stream.getU16();
    const uint32_t entries = stream.getU32();
    // Each entry takes at least 10 bytes: refuse counts the file cannot hold.
    constexpr uint32_t kMinEntryBytes = 10;
    // Checked before reserve, so a bad count cannot ask for a huge allocation. With 1000 bytes
    // left, 100 entries pass and 101 throw.
    if (entries > (stream.size() - stream.tell()) / kMinEntryBytes)
        throw stdext::exception("{} entries do not fit in the file", entries);
    index.entries.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        FileMetadata entry;
        entry.offset = stream.getU32();
        entry.size = stream.getU32();
        entry.name = stream.getString();
        entry.spriteId = spriteIdOfName(entry.name);
        // When two names start with the same number, the later entry replaces the earlier one:
        // "12.png" and "12_b.png" both have id 12.
        index.entries[entry.spriteId] = std::move(entry);
    }
    // Entry offsets count from the end of the index, which is known only now; that is why the
    // bounds are checked in a second loop.
    index.dataOffset = stream.tell();
    const uint64_t dataBytes = stream.size() - index.dataOffset;
    for (const auto& [id, entry] : index.entries) {
        // Summed in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and look
        // valid.
        if (uint64_t(entry.offset) + entry.size > dataBytes)
            throw stdext::exception("sprite {} lies outside the file", entry.name);
    }
    return index;
}

// Spreads threads over the slots by thread id. Two threads can land on the same slot, so picking
// one gives no exclusive use; the exchange in getSpriteImage does.
SpriteManager::StreamSlot* SpriteManager::slotForThisThread()
{
    if (m_slots.empty())
        return nullptr;
    if (!g_app.isLoadingAsyncTexture())
        return m_slots.front().get();
    return m_slots[stdext::getThreadId() % m_slots.size()].get();
}

std::shared_ptr<Image> SpriteManager::getSpriteImage(int id, bool& isLoading)
{
    if (gameFeatures().getProtocolVersion() > kLastLegacyProtocol &&
        !gameFeatures().getFeature(Crv::kFeatureLegacySprites))
        return g_spriteAppearances.getSpriteImage(id, isLoading);

    StreamSlot* slot = slotForThisThread();
    if (!slot || !slot->stream)
        return nullptr;
    // Works as a lock that is tried once: if the old value was already InUse, another reader has
    // the stream and the caller should ask again later. Acquire here pairs with the release store
    // below, handing the stream over in a consistent state.
    if (slot->state.exchange(StreamSlot::InUse, std::memory_order_acquire) == StreamSlot::InUse) {
        isLoading = true;
        return nullptr;
    }
    // Both readers turn a std::exception into a null image, so a failed read still goes on to free
    // the slot.
    auto image = m_archive ? getSpriteImageHd(id, slot->stream) : getSpriteImage(id, slot->stream);
    slot->state.store(StreamSlot::Free, std::memory_order_release);
    return image;
}

std::shared_ptr<Image> SpriteManager::getSpriteImage(int id, const std::shared_ptr<FileStream>& stream)
{
    // Ids past the offset table would read sprite data as offsets.
    if (id <= 0 || !stream || uint32_t(id) > m_spritesCount)
        return nullptr;
    try {
        // Ids start at 1 and each table entry has 4 bytes: with the table at byte 8, the entry of
        // id 3 is at 8 + 2 * 4 = 16. The position stored there counts from the start of the file,
        // and 0 means the id has no sprite.
        stream->seek(m_dataOffset + uint32_t(id - 1) * 4);
        const uint32_t position = stream->getU32();
        if (position == 0)
            return nullptr;
        stream->seek(position);
        stream->skip(kColorKeyBytes);
        const uint16_t size = stream->getU16();
        auto& buffer = recordBuffer();
        if (buffer.size() < size)
            buffer.resize(size);
        if (size > 0 && stream->read(buffer.data(), size) != 1)
            throw stdext::exception("read failed");
        return decodeRecord(buffer.data(), size, g_gameConfig.getSpriteSize(),
                            gameFeatures().getFeature(Crv::kFeatureAlphaSprites));
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

// A record is a series of runs: a 16-bit count of transparent pixels, a 16-bit count of coloured
// ones, then the colours with 3 or 4 bytes per pixel. For side 32 without alpha, the counts 1000
// and 24 followed by 72 bytes fill all 1024 pixels. A record too short for one run header gives an
// empty image marked as transparent.
std::shared_ptr<Image> SpriteManager::decodeRecord(const uint8_t* data, size_t size, int side, bool withAlpha)
{
    auto image = std::make_shared<Image>(Size(side, side), 4);
    if (size < kRunHeaderBytes) {
        image->setTransparentPixel(true);
        return image;
    }
    uint8_t* pixels = image->getPixelData();
    const size_t total = size_t(side) * size_t(side);
    const size_t channels = withAlpha ? 4 : 3;
    size_t written = 0;
    size_t transparent = 0;
    bool translucent = false;
    size_t read = 0;
    while (written < total && read + kRunHeaderBytes <= size) {
        const size_t transparentRun = readU16(data + read);
        size_t colouredRun = readU16(data + read + 2);
        read += kRunHeaderBytes;
        if (written + transparentRun > total)
            break; // the rest is cleared below
        written += transparentRun;
        transparent += transparentRun;
        colouredRun = std::min(colouredRun, kMaxColouredRun);
        // A run whose colours are cut off by the end of the record is dropped whole, not drawn in
        // part.
        if (read + colouredRun * channels > size)
            break;
        // written never exceeds total, so the difference cannot wrap. Colours beyond the last
        // pixel are not drawn, yet read still moves past the full run.
        const size_t drawn = std::min(colouredRun, total - written);
        for (size_t i = 0; i < drawn; ++i) {
            const uint8_t* in = data + read + i * channels;
            uint8_t* out = pixels + (written + i) * 4;
            std::memcpy(out, in, 3);
            out[3] = withAlpha ? in[3] : 255;
            translucent = translucent || out[3] != 255;
        }
        written += drawn;
        read += colouredRun * channels;
    }
    // Pixels the runs did not reach stay cleared.
    transparent += total - written;
    // Four transparent pixels leave the image unmarked and five mark it, while a single drawn
    // pixel with alpha below 255 is enough by itself.
    image->setTransparentPixel(transparent > kTransparentPixelsAllowed || translucent);
    return image;
}

std::shared_ptr<Image> SpriteManager::getSpriteImageHd(int id, const std::shared_ptr<FileStream>& stream)
{
    const auto it = m_cwmSpritesMetadata.find(uint32_t(id));
    if (it == m_cwmSpritesMetadata.end() || !stream)
        return nullptr;
    try {
        const FileMetadata& entry = it->second;
        stream->seek(m_dataOffset + entry.offset);
        auto& buffer = recordBuffer();
        if (buffer.size() < entry.size)
            buffer.resize(entry.size);
        if (entry.size > 0 && stream->read(buffer.data(), entry.size) != 1)
            throw stdext::exception("read failed");
        // Passes the entry's size, not the buffer's: the buffer may be longer and still hold bytes
        // of an earlier sprite behind this one.
        return Image::loadPNG(buffer.data(), entry.size);
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}
