#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/size.h"

class Image;

// One sheet of the protobuf asset set: a 384 x 384 bitmap cut into equal
// sprites of one size type, decoded the first time one of its sprites is used.
struct SpriteSheet
{
    static constexpr int kSide = 384;
    static constexpr size_t kPixelBytes = size_t(kSide) * kSide * 4;
    // A bitmap header of up to 122 bytes before the pixels.
    static constexpr size_t kMaxDecodedBytes = kPixelBytes + 122;

    enum State : int {
        NotLoaded = 0,
        Loading = 1,
        Loaded = 2,
        // The file does not exist: reported once, never tried again.
        Missing = 3,
    };

    SpriteSheet(int first, int last, int type, std::string fileName) :
        firstId(first), lastId(last), spriteType(type), file(std::move(fileName))
    {
    }

    // Width x height of one sprite; 32 x 32 for a type outside 0..35.
    static Size spriteSizeOf(int spriteType);
    static int spritesPerSheetOf(int spriteType);
    Size getSpriteSize() const { return spriteSizeOf(spriteType); }
    int getSpritesPerSheet() const { return spritesPerSheetOf(spriteType); }

    bool isLoaded() const { return state.load(std::memory_order_acquire) == Loaded; }

    int firstId = 0;
    int lastId = 0;
    int spriteType = 0;
    // Pixels are written completely before the state becomes Loaded
    // (release); readers test for Loaded (acquire) before touching them.
    std::atomic<int> state{NotLoaded};
    // The sheet's kPixelBytes, first in the kMaxDecodedBytes it was decoded in.
    std::unique_ptr<uint8_t[]> pixels;
    std::string file;
};
using SpriteSheetPtr = std::shared_ptr<SpriteSheet>;

// The sprite sheets of the loaded asset set and the sprites cut out of them.
// The sheet list is changed on the logic thread while no texture work runs;
// sprites are read from any thread.
class SpriteAppearances
{
public:
    void init();
    void unload();
    void terminate() { unload(); }

    void addSpriteSheet(const SpriteSheetPtr& sheet) { m_sheets.push_back(sheet); }
    // Replaces the whole list at once.
    void setSpriteSheets(std::vector<SpriteSheetPtr> sheets) { m_sheets = std::move(sheets); }
    const std::vector<SpriteSheetPtr>& getSheets() const { return m_sheets; }
    void setSpritesCount(int count) { m_spritesCount = count; }
    int getSpritesCount() const { return m_spritesCount; }
    void setPath(const std::string& path) { m_path = path; }
    const std::string& getPath() const { return m_path; }

    SpriteSheetPtr getSheetBySpriteId(int id, bool& isLoading, bool load = true);
    bool loadSpriteSheet(const SpriteSheetPtr& sheet);
    std::shared_ptr<Image> getSpriteImage(int id, bool& isLoading);

    void saveSheetToFile(const SpriteSheetPtr& sheet, const std::string& file);
    void saveSheetToFileBySprite(int id, const std::string& file);
    void saveSpriteToFile(int id, const std::string& file);

    // Decodes the bytes of a sheet file into out (RGBA, top row first,
    // SpriteSheet::kPixelBytes bytes). Throws stdext::exception.
    static void decodeSheet(std::string_view fileBytes, uint8_t* out);
    // The same in a buffer of SpriteSheet::kMaxDecodedBytes, which the
    // decoder works in: the pixels end up in its first kPixelBytes bytes.
    static void decodeSheetInPlace(std::string_view fileBytes, uint8_t* buffer);

private:
    int m_spritesCount = 0;
    std::vector<SpriteSheetPtr> m_sheets;
    std::string m_path;
};

extern SpriteAppearances g_spriteAppearances;
