#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/base/timer.h"
#include "game/assets/animator.h"

// The kind of thing a type describes; a type of no category is the null type.
enum ThingCategory : uint8_t {
    ThingCategoryItem = 0,
    ThingCategoryCreature = 1,
    ThingCategoryEffect = 2,
    ThingCategoryMissile = 3,
    ThingInvalidCategory = 4,
    ThingLastCategory = ThingInvalidCategory,
};

// The attribute codes of the loaders and the scripts, and the flag bit each
// one sets; codes without a bit set nothing.
enum ThingAttr : uint8_t {
    ThingAttrGround = 0,
    ThingAttrGroundBorder = 1,
    ThingAttrOnBottom = 2,
    ThingAttrOnTop = 3,
    ThingAttrContainer = 4,
    ThingAttrStackable = 5,
    ThingAttrForceUse = 6,
    ThingAttrMultiUse = 7,
    ThingAttrWritable = 8,
    ThingAttrWritableOnce = 9,
    ThingAttrFluidContainer = 10,
    ThingAttrSplash = 11,
    ThingAttrNotWalkable = 12,
    ThingAttrNotMoveable = 13,
    ThingAttrBlockProjectile = 14,
    ThingAttrNotPathable = 15,
    ThingAttrPickupable = 16,
    ThingAttrHangable = 17,
    ThingAttrHookSouth = 18,
    ThingAttrHookEast = 19,
    ThingAttrRotateable = 20,
    ThingAttrHasLight = 21,
    ThingAttrDontHide = 22,
    ThingAttrTranslucent = 23,
    ThingAttrHasDisplacement = 24,
    ThingAttrHasElevation = 25,
    ThingAttrLyingCorpse = 26,
    ThingAttrAnimateAlways = 27,
    ThingAttrMinimapColor = 28,
    ThingAttrLensHelp = 29,
    ThingAttrFullGround = 30,
    ThingAttrIgnoreLook = 31,
    ThingAttrCloth = 32,
    ThingAttrMarket = 33,
    ThingAttrUsable = 34,
    ThingAttrWrapable = 35,
    ThingAttrUnwrapable = 36,
    ThingAttrTopEffect = 37,
    ThingAttrIgnored38 = 38,
    ThingAttrWearOut = 39,
    ThingAttrClockExpire = 40,
    ThingAttrExpire = 41,
    ThingAttrExpireStop = 42,
    ThingAttrPodium = 43,
    ThingAttrDecoKit = 44,
    ThingAttrDefaultAction = 251,
    ThingAttrFloorChange = 252,
    ThingAttrIgnored253 = 253,
    ThingAttrChargeable = 254,
    ThingAttrListEnd = 255,
};

enum ThingFlagAttr : uint64_t {
    ThingFlagAttrGround = 1ULL << 0,
    ThingFlagAttrGroundBorder = 1ULL << 1,
    ThingFlagAttrOnBottom = 1ULL << 2,
    ThingFlagAttrOnTop = 1ULL << 3,
    ThingFlagAttrContainer = 1ULL << 4,
    ThingFlagAttrStackable = 1ULL << 5,
    ThingFlagAttrForceUse = 1ULL << 6,
    ThingFlagAttrMultiUse = 1ULL << 7,
    ThingFlagAttrWritable = 1ULL << 8,
    ThingFlagAttrWritableOnce = 1ULL << 10,
    ThingFlagAttrFluidContainer = 1ULL << 11,
    ThingFlagAttrSplash = 1ULL << 12,
    ThingFlagAttrNotWalkable = 1ULL << 13,
    ThingFlagAttrNotMoveable = 1ULL << 14,
    ThingFlagAttrBlockProjectile = 1ULL << 15,
    ThingFlagAttrNotPathable = 1ULL << 16,
    ThingFlagAttrPickupable = 1ULL << 17,
    ThingFlagAttrHangable = 1ULL << 18,
    ThingFlagAttrHookSouth = 1ULL << 19,
    ThingFlagAttrHookEast = 1ULL << 20,
    ThingFlagAttrRotateable = 1ULL << 21,
    ThingFlagAttrHasLight = 1ULL << 22,
    ThingFlagAttrDontHide = 1ULL << 23,
    ThingFlagAttrTranslucent = 1ULL << 24,
    ThingFlagAttrHasDisplacement = 1ULL << 25,
    ThingFlagAttrHasElevation = 1ULL << 26,
    ThingFlagAttrLyingCorpse = 1ULL << 27,
    ThingFlagAttrAnimateAlways = 1ULL << 28,
    ThingFlagAttrMinimapColor = 1ULL << 29,
    ThingFlagAttrLensHelp = 1ULL << 30,
    ThingFlagAttrFullGround = 1ULL << 31,
    ThingFlagAttrIgnoreLook = 1ULL << 32,
    ThingFlagAttrCloth = 1ULL << 33,
    ThingFlagAttrMarket = 1ULL << 34,
    ThingFlagAttrUsable = 1ULL << 35,
    ThingFlagAttrWrapable = 1ULL << 36,
    ThingFlagAttrUnwrapable = 1ULL << 37,
    ThingFlagAttrTopEffect = 1ULL << 43,
    ThingFlagAttrWearOut = 1ULL << 38,
    ThingFlagAttrClockExpire = 1ULL << 39,
    ThingFlagAttrExpire = 1ULL << 40,
    ThingFlagAttrExpireStop = 1ULL << 41,
    ThingFlagAttrPodium = 1ULL << 42,
    ThingFlagAttrDecoKit = 1ULL << 45,
    ThingFlagAttrDefaultAction = 1ULL << 44,
    ThingFlagAttrFloorChange = 1ULL << 48,
    ThingFlagAttrChargeable = 1ULL << 9,
    ThingFlagAttrNpcSaleData = 1ULL << 46,
    ThingFlagAttrAmmo = 1ULL << 47,
    ThingFlagAttrDualWield = 1ULL << 49,
    ThingFlagAttrSkillWheelGem = 1ULL << 50,
    ThingFlagAttrProficiency = 1ULL << 51,
    ThingFlagAttrImbueable = 1ULL << 52,
};

struct Light
{
    uint8_t intensity = 0;
    uint8_t color = 215;
};

struct MarketData
{
    std::string name;
    uint8_t category = 0;
    uint16_t requiredLevel = 0;
    uint16_t restrictVocation = 0;
    uint16_t showAs = 0;
    uint16_t tradeAs = 0;
};

struct NPCData
{
    std::string name;
    std::string location;
    uint32_t salePrice = 0;
    uint32_t buyPrice = 0;
    uint32_t currencyObjectTypeId = 0;
    std::string currencyQuestFlagDisplayName;
};

namespace corvanth::protobuf::appearances {
class Appearance;
class AppearanceFlags;
} // namespace corvanth::protobuf::appearances

class CVMLNode;
class FileStream;
class Image;
class LightView;
class Texture;

// Where one frame of a phase texture lies: its cell and the bounding box of
// its visible pixels, both in texture pixels.
struct ThingTextureFrame
{
    Rect visible;
    Rect cell;
    // The visible box's top-left relative to the cell's.
    Point offset;
};

// The texture of one animation phase and the frames it holds. A slot is
// never changed once published: a build or a release publishes a new one.
struct ThingTextureSlot
{
    std::shared_ptr<Texture> texture;
    std::vector<ThingTextureFrame> frames;
};
using ThingTextureSlotPtr = std::shared_ptr<const ThingTextureSlot>;

class ThingType;
using ThingTypePtr = std::shared_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;

// The shared description of one kind of thing: an item, a creature outfit,
// an effect or a missile. Filled once by a loader, then read by every thing
// of the kind.
class ThingType : public LuaObject
{
public:
    ThingType() = default;

    // The flag bit of an attribute code (0 for codes without one).
    static uint64_t thingAttrToThingFlagAttr(ThingAttr attr);

    uint16_t getId() const { return m_id; }
    ThingCategory getCategory() const { return m_category; }
    bool isNull() const { return m_null; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getRealSize() const { return m_realSize; }
    int getLayers() const { return m_layers; }
    int getNumPatternX() const { return m_numPatternX; }
    int getNumPatternY() const { return m_numPatternY; }
    int getNumPatternZ() const { return m_numPatternZ; }
    const Point& getDisplacement() const { return m_displacement; }
    int getDisplacementX() const { return m_displacement.x; }
    int getDisplacementY() const { return m_displacement.y; }
    uint16_t getGroundSpeed() const { return m_groundSpeed; }
    uint16_t getMaxTextLength() const { return m_maxTextLength; }
    const Light& getLight() const { return m_light; }
    uint8_t getMinimapColor() const { return m_minimapColor; }
    uint8_t getLensHelp() const { return m_lensHelp; }
    uint8_t getClothSlot() const { return m_clothSlot; }
    uint8_t getElevation() const { return m_elevation; }
    uint8_t getDefaultAction() const { return m_defaultAction; }
    uint16_t getClassification() const { return m_classification; }
    uint32_t getEncyclopediaType() const { return m_encyclopediaType; }
    uint32_t getProficiencyId() const { return m_proficiencyId; }
    uint32_t getWeaponType() const { return m_weaponType; }
    uint32_t getMinimumLevel() const { return m_minimumLevel; }
    uint32_t getImbueSlots() const { return m_imbueSlots; }
    const std::vector<uint32_t>& getRestrictVocation() const { return m_restrictVocation; }
    uint32_t getSkillWheelGemQualityId() const { return m_skillWheelGemQualityId; }
    uint32_t getSkillWheelGemVocationId() const { return m_skillWheelGemVocationId; }
    const MarketData& getMarketData() const { return m_marketData; }
    const std::vector<NPCData>& getNpcSaleData() const { return m_npcSaleData; }
    const std::vector<uint32_t>& getSprites() const { return m_sprites; }
    std::string getName() const { return m_name; }
    std::string getDescription() const { return m_description; }
    uint8_t getOpaque() const { return m_opaque; }
    float getOpacity() const { return m_opacity; }
    const std::string& getCustomImage() const { return m_customImage; }
    uint64_t getFlags() const { return m_flags; }
    Animator* getAnimator() const { return m_animator.get(); }
    Animator* getIdleAnimator() const { return m_idleAnimator.get(); }

    bool hasAttr(ThingAttr attr) const { return (m_flags & thingAttrToThingFlagAttr(attr)) != 0; }
    bool isGround() const { return (m_flags & ThingFlagAttrGround) != 0; }
    bool isGroundBorder() const { return (m_flags & ThingFlagAttrGroundBorder) != 0; }
    bool isOnBottom() const { return (m_flags & ThingFlagAttrOnBottom) != 0; }
    bool isOnTop() const { return (m_flags & ThingFlagAttrOnTop) != 0; }
    bool isContainer() const { return (m_flags & ThingFlagAttrContainer) != 0; }
    bool isStackable() const { return (m_flags & ThingFlagAttrStackable) != 0; }
    bool isForceUse() const { return (m_flags & ThingFlagAttrForceUse) != 0; }
    bool isMultiUse() const { return (m_flags & ThingFlagAttrMultiUse) != 0; }
    bool isWritable() const { return (m_flags & ThingFlagAttrWritable) != 0; }
    bool isWritableOnce() const { return (m_flags & ThingFlagAttrWritableOnce) != 0; }
    bool isFluidContainer() const { return (m_flags & ThingFlagAttrFluidContainer) != 0; }
    bool isSplash() const { return (m_flags & ThingFlagAttrSplash) != 0; }
    bool isNotWalkable() const { return (m_flags & ThingFlagAttrNotWalkable) != 0; }
    bool isNotMoveable() const { return (m_flags & ThingFlagAttrNotMoveable) != 0; }
    bool blockProjectile() const { return (m_flags & ThingFlagAttrBlockProjectile) != 0; }
    bool isNotPathable() const { return (m_flags & ThingFlagAttrNotPathable) != 0; }
    bool isPickupable() const { return (m_flags & ThingFlagAttrPickupable) != 0; }
    bool isHangable() const { return (m_flags & ThingFlagAttrHangable) != 0; }
    bool isHookSouth() const { return (m_flags & ThingFlagAttrHookSouth) != 0; }
    bool isHookEast() const { return (m_flags & ThingFlagAttrHookEast) != 0; }
    bool isRotateable() const { return (m_flags & ThingFlagAttrRotateable) != 0; }
    bool hasLight() const { return (m_flags & ThingFlagAttrHasLight) != 0; }
    bool isDontHide() const { return (m_flags & ThingFlagAttrDontHide) != 0; }
    bool isTranslucent() const { return (m_flags & ThingFlagAttrTranslucent) != 0; }
    bool hasDisplacement() const { return (m_flags & ThingFlagAttrHasDisplacement) != 0; }
    bool hasElevation() const { return (m_flags & ThingFlagAttrHasElevation) != 0; }
    bool isLyingCorpse() const { return (m_flags & ThingFlagAttrLyingCorpse) != 0; }
    bool isAnimateAlways() const { return (m_flags & ThingFlagAttrAnimateAlways) != 0; }
    bool hasMiniMapColor() const { return (m_flags & ThingFlagAttrMinimapColor) != 0; }
    bool hasLensHelp() const { return (m_flags & ThingFlagAttrLensHelp) != 0; }
    bool isFullGround() const { return (m_flags & ThingFlagAttrFullGround) != 0; }
    bool isIgnoreLook() const { return (m_flags & ThingFlagAttrIgnoreLook) != 0; }
    bool isCloth() const { return (m_flags & ThingFlagAttrCloth) != 0; }
    bool isMarketable() const { return (m_flags & ThingFlagAttrMarket) != 0; }
    bool isUsable() const { return (m_flags & ThingFlagAttrUsable) != 0; }
    bool isWrapable() const { return (m_flags & ThingFlagAttrWrapable) != 0; }
    bool isUnwrapable() const { return (m_flags & ThingFlagAttrUnwrapable) != 0; }
    bool isTopEffect() const { return (m_flags & ThingFlagAttrTopEffect) != 0; }
    bool hasWearOut() const { return (m_flags & ThingFlagAttrWearOut) != 0; }
    bool hasClockExpire() const { return (m_flags & ThingFlagAttrClockExpire) != 0; }
    bool hasExpire() const { return (m_flags & ThingFlagAttrExpire) != 0; }
    bool hasExpireStop() const { return (m_flags & ThingFlagAttrExpireStop) != 0; }
    bool isPodium() const { return (m_flags & ThingFlagAttrPodium) != 0; }
    bool isDecoKit() const { return (m_flags & ThingFlagAttrDecoKit) != 0; }
    bool hasAction() const { return (m_flags & ThingFlagAttrDefaultAction) != 0; }
    bool hasFloorChange() const { return (m_flags & ThingFlagAttrFloorChange) != 0; }
    bool isChargeable() const { return (m_flags & ThingFlagAttrChargeable) != 0; }
    bool isAmmo() const { return (m_flags & ThingFlagAttrAmmo) != 0; }
    bool isDualWield() const { return (m_flags & ThingFlagAttrDualWield) != 0; }
    bool hasSkillWheelGem() const { return (m_flags & ThingFlagAttrSkillWheelGem) != 0; }

    int getAnimationPhases() const;
    // The phases of all frame groups together, as loaded.
    int getStoredAnimationPhases() const { return m_animationPhases; }
    int getIdleAnimationPhases() const;
    bool isTall(bool useRealSize = false) const;
    void setPathable(bool pathable);
    int getMeanPrice() const;
    int getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const;
    int getTextureIndex(int layer, int xPattern, int yPattern, int zPattern) const;

    // The client's attribute code for a code of the legacy data file of the
    // client version (255, the list end, stays 255).
    static ThingAttr translateLegacyAttr(uint8_t code, uint16_t clientVersion);
    // Reads one record of the legacy data file into this freshly made type.
    // Throws stdext::exception on malformed data.
    void unserialize(uint16_t clientId, ThingCategory category, const std::shared_ptr<FileStream>& stream);

    // Builds this freshly made type from one appearance of an appearances
    // file. Throws stdext::exception when the frame groups hold more than
    // 4096 sprite ids together.
    void unserializeAppearance(uint16_t clientId, ThingCategory category,
                               const corvanth::protobuf::appearances::Appearance& appearance);
    // Lays the flags onto this type: bits are only set, lists only grow.
    void applyAppearanceFlags(const corvanth::protobuf::appearances::AppearanceFlags& flags);

    // What the loaders fill. A type that a loader built is no longer null.
    void setId(uint16_t id) { m_id = id; }
    void setCategory(ThingCategory category) { m_category = category; }
    void setNull(bool null) { m_null = null; }
    void setSize(const Size& size) { m_size = size; }
    void setRealSize(uint8_t realSize) { m_realSize = realSize; }
    void setPatterns(uint8_t x, uint8_t y, uint8_t z)
    {
        m_numPatternX = x;
        m_numPatternY = y;
        m_numPatternZ = z;
    }
    void setLayers(uint8_t layers) { m_layers = layers; }
    void setAnimationPhasesCount(uint8_t phases) { m_animationPhases = phases; }
    void setAnimator(std::unique_ptr<Animator> animator) { m_animator = std::move(animator); }
    void setIdleAnimator(std::unique_ptr<Animator> animator) { m_idleAnimator = std::move(animator); }
    void setDisplacement(const Point& displacement) { m_displacement = displacement; }
    void setFlags(uint64_t flags) { m_flags = flags; }
    void setAttr(ThingAttr attr, bool on);
    void setSprites(std::vector<uint32_t> sprites) { m_sprites = std::move(sprites); }
    void setNpcSaleData(std::vector<NPCData> data) { m_npcSaleData = std::move(data); }
    void setMarketData(MarketData data) { m_marketData = std::move(data); }
    void setLight(const Light& light) { m_light = light; }
    void setElevation(uint8_t elevation) { m_elevation = elevation; }
    void setClassification(uint16_t classification) { m_classification = classification; }
    void setGroundSpeed(uint16_t speed) { m_groundSpeed = speed; }
    void setMinimapColor(uint8_t color) { m_minimapColor = color; }
    void setName(std::string name) { m_name = std::move(name); }
    void setDescription(std::string description) { m_description = std::move(description); }

    // ---- textures and drawing ---------------------------------------------
    // The phase's texture slot: an empty slot for the null type and while the
    // texture is being built. May start a build.
    ThingTextureSlotPtr getTexture(int phase);
    // Builds the phase's texture and frame table (any thread).
    void loadTexture(int phase);
    // The texture size in tiles that holds count cells of width x height tiles.
    static Size getBestTextureDimension(int width, int height, int count);
    // Texture layers of one cell: 5 for an outfit with its colour mask, else 1.
    int getTextureLayers() const;
    int getTextureCellCount() const;
    void draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
              const Color& color = Color::white, bool drawThings = true, LightView* lightView = nullptr);
    void drawWithFrameBuffer(const std::shared_ptr<Texture>& texture, const Rect& screenRect, const Rect& textureRect,
                             const Color& color);
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0, int animationPhase = 0);
    int getExactHeight();
    // For the texture collection: whether the first slot holds a texture, how
    // long since a texture was asked for, and dropping every slot's texture.
    bool hasLoadedTextures() const;
    int64_t getTextureIdleTime() const;
    void releaseTextures();
    bool isTextureLoading() const { return m_textureLoading.load(); }

    // Applies the opacity, image and full-ground properties of a markup entry.
    void unserializeCvml(const std::shared_ptr<CVMLNode>& node);
    void setOpacity(float opacity) { m_opacity = opacity; }
    void setCustomImage(std::string image) { m_customImage = std::move(image); }

    // One empty texture slot per phase; extra slots are released.
    void resizeTextureSlots(size_t count);
    size_t getTextureSlotCount() const;

private:
    // A type holds at most this many sprite ids in all its frame groups,
    // however a loader lays them out.
    static constexpr size_t kMaxSprites = 4096;
    // Throws when a sprite list of that length would pass the cap.
    static void checkSpriteCount(size_t count);
    void readLegacyAttrPayload(ThingAttr attr, FileStream& stream);
    void readLegacyFrameGroups(const std::shared_ptr<FileStream>& stream);
    // Reads one frame group after its type byte; returns its sprite count.
    size_t readLegacyFrameGroup(uint8_t groupType, const std::shared_ptr<FileStream>& stream);
    ThingTextureSlotPtr currentSlot(int phase) const;
    void publishSlot(int phase, ThingTextureSlotPtr slot);
    void touchTextures();
    // The phase's image with every cell's frame blitted and the frames'
    // records; null when a sprite is missing or still loading.
    // A clear image of the tiles, or the custom image for phase 0; null past
    // the device's texture limit.
    std::shared_ptr<Image> createPhaseImage(int phase, const Size& tiles);
    std::shared_ptr<Image> buildPhaseImage(int phase, std::vector<ThingTextureFrame>& frames);
    bool blitTiles(Image& image, const Point& cellTopLeft, int spriteLayer, int maskLayer, int x, int y, int z,
                   int phase);
    bool blitSheetSprite(Image& image, const Point& cellTopLeft, int spriteLayer, int textureLayer, int x, int y, int z,
                         int phase);
    void normaliseFrameGroups(const std::vector<Size>& groupSizes, const std::vector<size_t>& groupSpriteCounts);

    uint16_t m_id = 0;
    ThingCategory m_category = ThingInvalidCategory;
    bool m_null = true;
    // 255 until known, then 0 or 1.
    std::atomic<uint8_t> m_opaque{255};
    Size m_size{-1, -1};
    Point m_displacement;
    std::unique_ptr<Animator> m_animator;
    std::unique_ptr<Animator> m_idleAnimator;
    uint8_t m_animationPhases = 0;
    uint8_t m_realSize = 0;
    uint8_t m_numPatternX = 0;
    uint8_t m_numPatternY = 0;
    uint8_t m_numPatternZ = 0;
    uint8_t m_layers = 0;
    // Filled once the first texture exists; 0 until computed.
    std::atomic<uint8_t> m_exactHeight{0};
    uint8_t m_minimapColor = 0;
    uint8_t m_clothSlot = 0;
    uint8_t m_lensHelp = 0;
    uint8_t m_elevation = 0;
    uint8_t m_defaultAction = 0;
    uint16_t m_groundSpeed = 0;
    uint16_t m_maxTextLength = 0;
    uint16_t m_classification = 0;
    uint32_t m_encyclopediaType = 0;
    uint32_t m_proficiencyId = 0;
    uint32_t m_weaponType = 0;
    uint32_t m_minimumLevel = 0;
    uint32_t m_imbueSlots = 0;
    std::vector<uint32_t> m_restrictVocation;
    uint64_t m_flags = 0;
    MarketData m_marketData;
    std::vector<NPCData> m_npcSaleData;
    Light m_light;
    float m_opacity = 1.0f;
    std::string m_customImage;
    std::vector<uint32_t> m_sprites;
    std::atomic<bool> m_textureLoading{false};
    // Builders on pool workers publish slots under this lock; readers copy
    // the slot pointer out.
    mutable std::mutex m_textureSlotsLock;
    std::vector<ThingTextureSlotPtr> m_textureSlots;
    // Milliseconds of the steady clock when a texture was last asked for.
    std::atomic<int64_t> m_lastTextureUse{0};
    std::string m_name;
    std::string m_description;
    uint32_t m_skillWheelGemQualityId = 0;
    uint32_t m_skillWheelGemVocationId = 0;
};
