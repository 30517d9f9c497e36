// Thing types and their registry: the attribute codes with their flag bits,
// the computed values, and the lookups of the four category tables.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "core/test_support.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/thing_type_manager.h"

namespace {

// Each attribute code and the flag bit it stands for (-1: none).
struct CodeBit
{
    int code;
    // A negative value means the code has no flag, and the tests check for it before they shift by
    // it.
    int bit;
};

// Codes 0 to 8 use the bit of the same number. From 9 to 36 the bit is one higher, because bit 9
// belongs to code 254. After that the order breaks: 37 takes bit 43, while 39 to 43 take bits 38
// to 42. Codes 45 to 250 have no row and count as having no bit.
constexpr CodeBit kCodeBits[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},    {6, 6},    {7, 7},    {8, 8},   {9, 10},
    {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16},  {16, 17},  {17, 18},  {18, 19}, {19, 20},
    {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26},  {26, 27},  {27, 28},  {28, 29}, {29, 30},
    {30, 31}, {31, 32}, {32, 33}, {33, 34}, {34, 35}, {35, 36},  {36, 37},  {37, 43},  {38, -1}, {39, 38},
    {40, 39}, {41, 40}, {42, 41}, {43, 42}, {44, 45}, {251, 44}, {252, 48}, {253, -1}, {254, 9}, {255, -1},
};

int bitOf(int code)
{
    for (const CodeBit& entry : kCodeBits) {
        if (entry.code == code)
            return entry.bit;
    }
    return -1;
}

ThingTypePtr typeWithBit(int bit)
{
    auto type = std::make_shared<ThingType>();
    // The 1 is widened to 64 bits before the shift, since the tests use bits up to 51 and shifting
    // a 32-bit int that far is undefined.
    type->setFlags(uint64_t(1) << bit);
    return type;
}

} // namespace

TEST(ThingTypeAttributes, EachCodeMapsToItsFlagBit)
{
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const int bit = bitOf(code);
        // A negative shift is undefined, so a code without a bit expects 0. Code 9 has bit 10 and
        // expects 1024.
        const uint64_t expected = bit < 0 ? 0 : uint64_t(1) << bit;
        EXPECT_EQ(ThingType::thingAttrToThingFlagAttr(ThingAttr(code)), expected);
        if (bit >= 0) {
            EXPECT_TRUE(typeWithBit(bit)->hasAttr(ThingAttr(code)));
            // A different bit must not match. Bit 0 serves as the different one, except for code
            // 0, which owns it and is tried against bit 1.
            EXPECT_FALSE(typeWithBit(bit == 0 ? 1 : 0)->hasAttr(ThingAttr(code)));
        }
    }
    const auto all = std::make_shared<ThingType>();
    // Even with all 64 bits set, a code without a flag must answer false; 45 and 250 are the two
    // ends of the range without rows.
    all->setFlags(~uint64_t(0));
    for (const int code : {38, 45, 250, 253, 255})
        EXPECT_FALSE(all->hasAttr(ThingAttr(code))) << code;
}

TEST(ThingTypeAttributes, FlagTestsReadTheirBits)
{
    struct Case
    {
        int bit;
        bool (ThingType::*test)() const;
    };
    const Case cases[] = {
        {0, &ThingType::isGround},         {9, &ThingType::isChargeable},  {10, &ThingType::isWritableOnce},
        {15, &ThingType::blockProjectile}, {31, &ThingType::isFullGround}, {43, &ThingType::isTopEffect},
        {44, &ThingType::hasAction},       {45, &ThingType::isDecoKit},    {47, &ThingType::isAmmo},
        {48, &ThingType::hasFloorChange},  {49, &ThingType::isDualWield},  {50, &ThingType::hasSkillWheelGem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        EXPECT_TRUE((*typeWithBit(c.bit).*c.test)());
        // The next bit up must not answer, which catches a test that is off by one: bit 44 is
        // false for isTopEffect but true for hasAction.
        EXPECT_FALSE((*typeWithBit(c.bit + 1).*c.test)());
    }
    ThingType type;
    // The flag is stored in the negative: setPathable(false) sets bit 16 and setPathable(true)
    // clears it again.
    type.setPathable(false);
    EXPECT_TRUE(type.isNotPathable());
    EXPECT_EQ(type.getFlags(), uint64_t(1) << 16);
    type.setPathable(true);
    EXPECT_EQ(type.getFlags(), 0u);
}

TEST(ThingTypeValues, FreshTypeIsNull)
{
    const ThingType type;
    EXPECT_TRUE(type.isNull());
    EXPECT_EQ(type.getCategory(), ThingInvalidCategory);
    EXPECT_EQ(type.getSize(), Size(-1, -1));
    EXPECT_EQ(type.getOpaque(), 255);
    EXPECT_EQ(type.getLight().color, 215);
    EXPECT_EQ(type.getOpacity(), 1.0f);
    EXPECT_EQ(type.getAnimationPhases(), 0);
    // A fresh type has 0 phases, so taking phase 3 modulo the count would divide by zero; the
    // index must still come out as 0.
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 0, 0, 0, 0, 3), 0);
}

TEST(ThingTypeValues, AnimationPhasesPreferTheAnimators)
{
    // Builds an animator from a message with the given number of empty phases, as only their count
    // matters here.
    const auto animator = [](int phases) {
        auto made = std::make_unique<Animator>();
        corvanth::protobuf::appearances::SpriteAnimation animation;
        for (int i = 0; i < phases; ++i)
            animation.add_sprite_phase();
        made->unserializeAppearance(animation);
        return made;
    };
    ThingType type;
    type.setAnimationPhasesCount(3);
    EXPECT_EQ(type.getAnimationPhases(), 3);
    EXPECT_EQ(type.getIdleAnimationPhases(), 0);
    type.setAnimator(animator(5));
    EXPECT_EQ(type.getAnimationPhases(), 5);
    EXPECT_EQ(type.getIdleAnimationPhases(), 0);
    // Without an idle animator the idle count depends on the main one: five phases gave 0, two
    // phases give 1. An idle animator set later takes precedence with its own count.
    type.setAnimator(animator(2));
    EXPECT_EQ(type.getIdleAnimationPhases(), 1);
    type.setIdleAnimator(animator(4));
    EXPECT_EQ(type.getIdleAnimationPhases(), 4);
}

TEST(ThingTypeValues, MeanPriceAndSizes)
{
    ThingType type;
    EXPECT_EQ(type.getMeanPrice(), 0);
    type.setNpcSaleData({{"a", "", 0, 10, 0, ""}, {"b", "", 0, 15, 0, ""}});
    // The mean is cut to a whole number: (10 + 15) / 2 is 12, not 12.5.
    EXPECT_EQ(type.getMeanPrice(), 12);
    // These three ids have fixed prices, which win over the sale data still stored in the type.
    for (const auto& [id, price] : {std::pair{3043, 10000}, {3031, 1}, {3035, 100}}) {
        type.setId(uint16_t(id));
        EXPECT_EQ(type.getMeanPrice(), price) << id;
    }

    type.setSize({1, 2});
    type.setRealSize(64);
    EXPECT_TRUE(type.isTall(true));
    EXPECT_TRUE(type.isTall(false));
    // Width does not make a type tall: at 2 by 1 with a real size of 32, both forms of the
    // question answer false.
    type.setSize({2, 1});
    type.setRealSize(32);
    EXPECT_FALSE(type.isTall(true));
    EXPECT_FALSE(type.isTall(false));
}

TEST(ThingTypeValues, SpriteAndTextureIndexes)
{
    ThingType type;
    type.setSize({2, 3});
    type.setLayers(2);
    type.setPatterns(4, 2, 1);
    type.setAnimationPhasesCount(3);
    // frame = ((((phase % 3) * 1 + z) * 2 + y) * 4 + x) * 2 + layer
    EXPECT_EQ(type.getSpriteIndex(-1, -1, 1, 3, 1, 0, 4), (((1 * 2 + 1) * 4 + 3) * 2) + 1);
    // The frame here is 31, from phase 4 % 3 = 1. It is returned alone only when width and height
    // are both -1; with height 0 the -1 is added as an ordinary offset, giving 185.
    EXPECT_EQ(type.getSpriteIndex(-1, 0, 1, 3, 1, 0, 4), ((31 * 3 + 0) * 2) - 1);
    EXPECT_EQ(type.getSpriteIndex(1, 2, 0, 0, 0, 0, 0), (0 * 3 + 2) * 2 + 1);
    // Texture indexes leave the phase out and put the layer outermost, so this is 15, the last of
    // 2 * 1 * 2 * 4 textures.
    EXPECT_EQ(type.getTextureIndex(1, 3, 1, 0), ((1 * 1 + 0) * 2 + 1) * 4 + 3);
}

class ThingTypeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_things.init(); }
    void TearDown() override { m_things.terminate(); }

    ThingTypeManager m_things;
};

TEST_F(ThingTypeManagerTest, AFreshRegistryAnswersWithTheNullType)
{
    testsupport::LogWatch log;
    EXPECT_EQ(m_things.getThingType(100, ThingCategoryItem), m_things.getNullThingType());
    EXPECT_EQ(m_things.getThingType(0, ThingCategoryItem), m_things.getNullThingType());
    // The raw lookup answers a failure with a null pointer, while getThingType hands out the
    // shared null type.
    EXPECT_EQ(m_things.getRawThingType(5, ThingInvalidCategory), nullptr);
    EXPECT_EQ(log.count("Invalid thing type client id 100 in category 0"), 1);
    EXPECT_EQ(log.count("Invalid thing type client id 5 in category 4"), 1);
    EXPECT_FALSE(m_things.isValidDatId(0, ThingCategoryItem));
    for (const int id : {0, 1, 65535})
        EXPECT_FALSE(m_things.isValidDatId(uint16_t(id), ThingInvalidCategory));
    for (int category = 0; category < 4; ++category)
        EXPECT_EQ(m_things.getThingTypes(ThingCategory(category)).size(), 1u);
    EXPECT_EQ(testsupport::errorOf([&] { m_things.getThingTypes(ThingInvalidCategory); }),
              "invalid thing type category 4");
    EXPECT_EQ(testsupport::errorOf([&] { m_things.findThingTypeByAttr(ThingAttrGround, ThingCategory(7)); }),
              "invalid thing type category 7");
    m_things.terminate();
    EXPECT_EQ(m_things.getNullThingType(), nullptr);
    // The registry is started again so that TearDown has a running one to terminate.
    m_things.init();
}

TEST_F(ThingTypeManagerTest, FindsTypesByAttribute)
{
    ThingTypeList& items = m_things.getThingTypes(ThingCategoryItem);
    // The list is the registry's own, so changes here are what the lookups see. Ids are indexes:
    // slots 0, 1 and 3 hold the null type, which must not turn up in the searches.
    items.resize(6, m_things.getNullThingType());
    for (const uint16_t id : {2, 4, 5}) {
        items[id] = std::make_shared<ThingType>();
        items[id]->setId(id);
        items[id]->setAttr(id == 5 ? ThingAttrChargeable : ThingAttrGround, true);
    }
    items[4]->setAttr(ThingAttrWritableOnce, true);

    const auto ids = [&](ThingAttr attr) {
        std::vector<int> found;
        for (const auto& type : m_things.findThingTypeByAttr(attr, ThingCategoryItem))
            found.push_back(type->getId());
        return found;
    };
    EXPECT_EQ(ids(ThingAttrGround), (std::vector<int>{2, 4}));
    EXPECT_EQ(ids(ThingAttrChargeable), std::vector<int>{5});
    EXPECT_EQ(ids(ThingAttrWritableOnce), std::vector<int>{4});
    EXPECT_TRUE(ids(ThingAttrIgnored38).empty());
    EXPECT_TRUE(ids(ThingAttrListEnd).empty());
    EXPECT_TRUE(m_things.isValidDatId(5, ThingCategoryItem));
    // Six slots make 5 the last valid id, so 6 is the first one past the end.
    EXPECT_FALSE(m_things.isValidDatId(6, ThingCategoryItem));
    EXPECT_EQ(m_things.getRawThingType(4, ThingCategoryItem), items[4].get());
}
