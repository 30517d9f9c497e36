#pragma once

// What the paper-doll display tests share: a paper doll's creature type
// whose every sprite is a block whose width tells its pattern and phase, and
// whose every mask is a band whose row tells its layer; a blue wearer and
// its mount; the draw pools on a display with a real script engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "asset_fixtures/legacy_writer.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/sprite_manager.h"
#include "game/map_test_support.h"
#include "game/session/game_config.h"
#include "game/world/creature.h"
#include "game/world/paperdoll.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "script/lua_test_support.h"

namespace paperdolltest {

inline constexpr Size kScreen(128, 96);
constexpr uint16_t kDollLook = 20;
constexpr uint16_t kBodyLook = 21;
constexpr uint16_t kMountLook = 22;
constexpr int kDirections = 4;
constexpr int kPatternsY = 4;
constexpr int kPatternsZ = 2;
constexpr int kPhases = 2;
constexpr int kBand = 8;
constexpr int kBase = 0;
// The mask layers as the texture holds them, each a band of the mask sprite.
constexpr int kHead = 4;
constexpr int kBody = 1;
constexpr int kLegs = 2;
constexpr int kFeet = 3;
inline const drawpooltest::Rgb kRed{255, 0, 0};
inline const drawpooltest::Rgb kBlue{0, 0, 255};

// The width of the block of a pattern and phase: unique for each.
inline int blockWidth(int y, int z, int phase)
{
    return 2 + 4 * y + 16 * z + phase;
}

using Pixel = std::array<uint8_t, 4>;

// A sprite of one colour in columns [0, width) of rows [top, bottom).
inline std::vector<uint8_t> block(int width, int top, int bottom, const Pixel& rgba)
{
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x)
            std::copy(rgba.begin(), rgba.end(), pixels.begin() + (y * 32 + x) * 4);
    }
    return pixels;
}

// The mask sprite: head, body, legs and feet bands from the top.
inline std::vector<uint8_t> maskBands(int width)
{
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    const std::array<Pixel, 4> bands = {Pixel{255, 255, 0, 255}, Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255},
                                        Pixel{0, 0, 255, 255}};
    for (size_t band = 0; band < bands.size(); ++band) {
        const std::vector<uint8_t> rows = block(width, int(band) * kBand, int(band + 1) * kBand, bands[band]);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            if (rows[i + 3] != 0)
                std::copy(rows.begin() + long(i), rows.begin() + long(i) + 4, pixels.begin() + long(i));
        }
    }
    return pixels;
}

class PaperdollDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_lua.start();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<Paperdoll>();
        setClock(1'000'000);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        writeSprites();
        ASSERT_TRUE(g_sprites.loadSpr("/dolls"));
        g_things.init();
        // The same sprites in each of the four directions.
        std::vector<uint32_t> sprites;
        for (uint32_t frame = 0; frame < uint32_t(kPatternsY * kPatternsZ * kPhases); ++frame) {
            for (int x = 0; x < kDirections; ++x)
                sprites.insert(sprites.end(), {2 * frame + 1, 2 * frame + 2});
        }
        addType(kDollLook, kPatternsY, kPatternsZ, 2, kPhases, std::move(sprites));
        const std::vector<uint32_t> body(kDirections, m_bodySprite);
        addType(kBodyLook, 1, 1, 1, 1, body);
        addType(kMountLook, 1, 1, 1, 1, body);
    }

    void TearDown() override
    {
        g_things.terminate();
        g_gameConfig = GameConfig{};
        g_sprites.unload();
        m_screen.reset();
        m_lua.stop();
        DrawPoolManagerFixture::TearDown();
    }

    // The doll's sprites in the order its type indexes them (phase, z, y,
    // layer), then the blue body.
    void writeSprites()
    {
        std::vector<std::vector<uint8_t>> sprites;
        for (int phase = 0; phase < kPhases; ++phase) {
            for (int z = 0; z < kPatternsZ; ++z) {
                for (int y = 0; y < kPatternsY; ++y) {
                    sprites.push_back(block(blockWidth(y, z, phase), 0, 32, {255, 0, 0, 255}));
                    sprites.push_back(maskBands(blockWidth(y, z, phase)));
                }
            }
        }
        sprites.push_back(block(32, 0, 32, {0, 0, 255, 255}));
        m_bodySprite = uint32_t(sprites.size());
        testsupport::writeFile(m_dir.path() / "dolls.spr",
                               fixtures::encodeSpr(sprites, fixtures::LegacyFormat::forVersion(860), 1));
    }

    static void addType(uint16_t id, uint8_t py, uint8_t pz, uint8_t layers, uint8_t phases,
                        std::vector<uint32_t> sprites)
    {
        const ThingTypePtr type = testsupport::TypeBuilder(ThingCategoryCreature, id).type();
        type->setPatterns(kDirections, py, pz);
        type->setLayers(layers);
        type->setAnimationPhasesCount(phases);
        type->setSprites(std::move(sprites));
        type->resizeTextureSlots(phases);
    }

    void setClock(int64_t millis)
    {
        m_time.set(millis * 1000);
        g_clock.update();
    }

    static PaperdollPtr doll(uint16_t look = kDollLook)
    {
        auto paperdoll = std::make_shared<Paperdoll>(1, look);
        paperdoll->setThingType(g_things.getThingType(look, ThingCategoryCreature));
        return paperdoll;
    }

    static CreaturePtr wearer(bool mounted)
    {
        auto creature = std::make_shared<Creature>();
        creature->setId(0x10000001);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(kBodyLook);
        if (mounted)
            outfit.setMount(kMountLook);
        creature->setOutfit(outfit, false);
        creature->setHealthPercent(100);
        return creature;
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    stdext::ManualTimeSource m_time{0};
    stdext::ScopedTimeSource m_scope{m_time};
    uint32_t m_bodySprite = 0;

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace paperdolltest
