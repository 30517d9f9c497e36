#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class FileStream;
class Image;

// One entry of a sprite archive: a PNG image stored under its sprite id.
struct FileMetadata
{
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t spriteId = 0;
};

// The index of a sprite archive after its version byte.
struct CwmIndex
{
    uint16_t spritesCount = 0;
    // Where the image data begins.
    uint32_t dataOffset = 0;
    std::unordered_map<uint32_t, FileMetadata> entries;
};

// The sprite source of the legacy asset set: sprite tiles decoded from the
// run-length encoded sprite file, or PNG sprites of a sprite archive. Texture
// builders on several pool workers read at once, each through a stream slot
// of its own.
class SpriteManager
{
public:
    void init() {}
    void terminate() { unload(); }

    // Loads "<file>.cwm" when it exists, else "<file>.spr"; false when neither does.
    bool loadSpr(std::string file);
    bool loadRegularSpr(std::string file);
    bool loadCwmSpr(std::string file);
    // (Re)opens the stream slots of the current sprite file.
    void load();
    void reload();
    // Closes the streams; nothing is loaded afterwards.
    void unload();

    uint32_t getSignature() const { return m_signature; }
    uint32_t getSpritesCount() const { return m_spritesCount; }
    bool isLoaded() const { return m_loaded; }
    bool isArchive() const { return m_archive; }
    size_t getStreamSlotCount() const { return m_slots.size(); }

    // The sprite for texture building: empty for an unknown or empty sprite,
    // and empty with isLoading set when another thread holds this thread's slot.
    std::shared_ptr<Image> getSpriteImage(int id, bool& isLoading);
    // One record of the sprite file, read from the stream.
    std::shared_ptr<Image> getSpriteImage(int id, const std::shared_ptr<FileStream>& stream);
    // One entry of the archive, read from the stream.
    std::shared_ptr<Image> getSpriteImageHd(int id, const std::shared_ptr<FileStream>& stream);

    // Reads an archive's index from the stream, positioned after the version
    // byte. Throws stdext::exception for a bad name or an entry that does not
    // lie inside the file.
    static CwmIndex readArchiveIndex(FileStream& stream);
    // Decodes one record's run data into a square RGBA tile of the side.
    static std::shared_ptr<Image> decodeRecord(const uint8_t* data, size_t size, int side, bool withAlpha);

private:
    struct StreamSlot
    {
        enum State : int { New = 0, InUse = 1, Free = 2 };
        std::shared_ptr<FileStream> stream;
        std::atomic<int> state{New};
    };

    StreamSlot* slotForThisThread();

    std::string m_spriteFile;
    bool m_archive = false;
    bool m_loaded = false;
    uint32_t m_signature = 0;
    uint32_t m_spritesCount = 0;
    uint32_t m_dataOffset = 0;
    std::vector<std::unique_ptr<StreamSlot>> m_slots;
    std::unordered_map<uint32_t, FileMetadata> m_cwmSpritesMetadata;
};

extern SpriteManager g_sprites;
