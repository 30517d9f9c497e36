#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/timer.h"
#include "game/map/position.h"
#include "game/world/outfit.h"
#include "game/world/thing.h"
#include "graphics/text/cached_text.h"

class Creature;
class Event;
class LightView;
class Paperdoll;
class StaticText;
struct MapPosInfo;
class Texture;
class Tile;
class UIWidget;
using EventPtr = std::shared_ptr<Event>;
using TexturePtr = std::shared_ptr<Texture>;
using TilePtr = std::shared_ptr<Tile>;
using CreaturePtr = std::shared_ptr<Creature>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
using StaticTextPtr = std::shared_ptr<StaticText>;

// A living thing on the map, known to the map by its id: its look, its
// state as the server reports it, and the script events each change raises.
// Walking, drawing and the information display join it with their
// operations.
class Creature : public Thing
{
public:
    // The creature type code of a hidden creature.
    static constexpr uint8_t kHiddenType = 5;

    // One status icon as the server lists it: icon, category, count.
    using Icon = std::tuple<uint8_t, uint8_t, uint16_t>;
    // The status icons and the images the scripts pick for them.
    struct IconRenderData
    {
        // An image of an icon atlas: the texture, the icon's clip in it and
        // the count drawn over it.
        struct AtlasIconGroup
        {
            TexturePtr texture;
            Rect clip;
            uint16_t count = 0;
        };

        IconRenderData();

        std::vector<AtlasIconGroup> atlasGroups;
        std::vector<Icon> icons;
        CachedText countText;
    };

    Creature();
    ~Creature() override;

    void setId(uint32_t id) override { m_creatureId = id; }
    uint32_t getId() const override { return m_creatureId; }
    bool isCreature() const override { return true; }
    // Its own light, as the server sets it.
    void setLight(const Light& light) { m_light = light; }
    // Its own light when coloured and at least as strong as its type's;
    // else its type's.
    const Light& getLight() const override;
    bool hasLight() const override;
    // The type of its outfit; none until it has an outfit.
    ThingType* getThingType() const override;
    // The creature type of its mount; none without a mount.
    ThingType* getMountThingType() const;

    // The map has put the creature on a tile: a first appearance, a step
    // of a move, or a jump to another square.
    void onAppear() override;
    // The map has taken it off its tile. Unless it is put back before the
    // dispatcher's next pass, it is then marked removed.
    void onDisappear() override;
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    // Set by the server's move: the next appearance one square away walks
    // the step instead of jumping.
    void setStepOnReappearance(bool step) { m_stepOnReappearance = step; }
    // Whether a map view's camera follows it; the view sets this.
    void setCameraFollowing(bool following) { m_cameraFollowing = following; }
    bool isCameraFollowing() const { return m_cameraFollowing; }
    // Raise "onCreate" and "onDeath".
    void onCreate();
    void onDeath();

    // ---- the server's state; each setter raises its event on a change ----
    void setName(const std::string& name);
    void setHealthPercent(uint8_t percent);
    void setSpeed(uint16_t speed);
    void setBaseSpeed(uint16_t speed);
    void setType(uint8_t type);
    void setSkull(uint8_t skull);
    void setShield(uint8_t shield);
    void setIcon(uint8_t icon);
    void setEmblem(uint8_t emblem);
    // Refused, with the previous outfit kept, when its type does not exist.
    void setOutfit(const Outfit& outfit, bool raise = true);
    void setManaPercent(uint8_t percent) { m_manaPercent = percent; }
    void setMasterId(uint32_t id) { m_masterId = id; }
    void setVocation(uint8_t vocation) { m_vocation = vocation; }
    void setTyping(bool typing) { m_typing = typing; }
    // Whether others may walk through it, as the server marks it.
    void setPassable(bool passable) { m_passable = passable; }

    const std::string& getName() const { return m_name; }
    uint32_t getMasterId() const { return m_masterId; }
    uint8_t getHealthPercent() const { return m_healthPercent; }
    uint8_t getManaPercent() const { return m_manaPercent; }
    bool isFullHealth() const { return m_healthPercent == 100; }
    bool isDead() const { return m_healthPercent == 0; }
    // The colour of the name and the health bar, by the health band.
    const Color& getInformationColor() const { return m_informationColor; }
    uint16_t getSpeed() const { return m_speed; }
    uint16_t getBaseSpeed() const { return m_baseSpeed; }
    // The speed from the server's formula; 0 until one is computed.
    uint16_t getFormulaSpeed() const { return m_formulaSpeed; }
    uint8_t getType() const { return m_type; }
    uint8_t getSkull() const { return m_skull; }
    uint8_t getShield() const { return m_shield; }
    uint8_t getIcon() const { return m_icon; }
    uint8_t getEmblem() const { return m_emblem; }
    uint8_t getVocation() const { return m_vocation; }
    bool getTyping() const { return m_typing; }
    Crv::Direction getDirection() const { return m_direction; }
    const Outfit& getOutfit() const { return m_outfit; }
    bool isPassable() const { return m_passable; }
    bool isCovered() const { return m_covered; }
    // Whether the creature has been taken off the map.
    bool isRemoved() const { return m_removed; }
    bool isHidden() const;
    // Wearing the invisibility effect as its look.
    bool isInvisible() const;
    bool canBeSeen() const { return !isInvisible() || isPlayer(); }
    bool canShoot(int distance) const;

    // The server's speed formula (its coefficients arrive with the login):
    // not finite coefficients are refused with a logged error.
    static void setSpeedFormula(double a, double b, double c);
    static bool hasSpeedFormula();

    // The player shop's name, cut to its first 24 bytes on a code-point
    // boundary; an empty name takes the shop sign down.
    void setShopName(const std::string& name);
    const std::string& getShopName() const { return m_shopName; }

    // ---- squares around the creature --------------------------------------
    // Shows a square of a colour code for the configured volatile time.
    void addTimedSquare(uint8_t code);
    bool isTimedSquareVisible() const { return m_timedSquareVisible; }
    const Color& getTimedSquareColor() const { return m_timedSquareColor; }
    void showStaticSquare(const Color& color);
    void hideStaticSquare() { m_staticSquareVisible = false; }
    void hideTimedSquare() { m_timedSquareVisible = false; }
    // The colour of a square's code: 0 dark blue, 1 to 215 the colour cube,
    // above that fully transparent.
    static Color squareColor(uint8_t code);
    bool isStaticSquareVisible() const { return m_staticSquareVisible; }
    const Color& getStaticSquareColor() const { return m_staticSquareColor; }

    // ---- walking ------------------------------------------------------------
    // Animates one step from the old square to the new one.
    virtual void walk(const Position& oldPosition, const Position& newPosition);
    // Ends a running step at once.
    virtual void stopWalk();
    virtual void terminateWalk();
    // After every step update.
    virtual void onWalking() {}
    // The step's duration in ms at the creature's speed and the ground speed
    // of the step's destination (of the square in that direction, when one
    // is given); the diagonal one after a diagonal step unless ignored.
    uint32_t getStepDuration(bool ignoreDiagonal = false, Crv::Direction direction = Crv::InvalidDirection);
    float getStepProgress();
    float getStepTicksLeft();
    int64_t getWalkTicksElapsed() const { return m_walkTimer.ticksElapsed(); }
    // While a step runs, the direction to take when it ends.
    void turn(Crv::Direction direction);
    void setDirection(Crv::Direction direction);
    // Animates walking in place at a pace in ms; 0 stops it.
    void setStaticWalking(uint16_t pace);
    // ---- what drawing reads ---------------------------------------------------
    // An effect look is drawn up and left by 8, an item look in place; a
    // mounted creature takes its mount's displacement in x and y.
    Point getDisplacement() const override;
    int getDisplacementX() const override;
    int getDisplacementY() const override;
    // The phase to draw the outfit (or, with mount, the mount) in.
    int getCurrentAnimationPhase(bool mount = false);
    // The drawn size in pixels, at least a square; cached until the next
    // outfit. The cache belongs to the map pass: other threads measure afresh.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    // The same size worked out without the cache, neither read nor written.
    int measureExactSize(int yPattern = 0);
    // The elevation under the creature, blended across a step when smoothed.
    int getDrawElevation();

    // Jumps up to a height in pixels and back over a duration in ms, unless
    // a jump is running.
    void jump(int height, int duration);
    const PointF& getJumpOffset() const { return m_jumpOffset; }
    void setDisableWalkAnimation(bool disable);
    bool isDisabledWalkAnimation() const { return m_walkAnimationBlockers > 0; }
    bool isWalking() const { return m_walking; }
    const Point& getWalkOffset() const { return m_walkOffset; }
    uint8_t getWalkAnimationPhase() const { return m_walkAnimationPhase; }
    const TilePtr& getWalkingTile() const { return m_walkingTile; }
    const Position& getLastStepFromPosition() const { return m_lastStepFromPosition; }
    const Position& getLastStepToPosition() const { return m_lastStepToPosition; }
    Crv::Direction getLastStepDirection() const { return m_lastStepDirection; }

    // ---- what the information display shows ------------------------------
    // The images the scripts pick for the server's codes; a path that names
    // no image leaves none.
    void setSkullTexture(const std::string& path);
    // A blinking shield shows and hides for one configured blink period each.
    void setShieldTexture(const std::string& path, bool blink);
    void setEmblemTexture(const std::string& path);
    void setTypeTexture(const std::string& path);
    void setIconTexture(const std::string& path);
    void setTypingIconTexture(const std::string& path);
    // Adds the image of one status icon, a clip of an icon atlas.
    void setIconsTexture(const std::string& path, const Rect& clip, uint16_t count);
    // Replaces the status icons and raises "onIconsChange" for each, in
    // order; the scripts answer with the images.
    void setIcons(const std::vector<Icon>& icons);
    const std::vector<Icon>& getIcons() const;
    const IconRenderData* getIconRenderData() const { return m_iconRenderData.get(); }
    const TexturePtr& getSkullTexture() const { return m_skullTexture; }
    const TexturePtr& getShieldTexture() const { return m_shieldTexture; }
    const TexturePtr& getEmblemTexture() const { return m_emblemTexture; }
    const TexturePtr& getTypeTexture() const { return m_typeTexture; }
    const TexturePtr& getIconTexture() const { return m_iconTexture; }
    // The configured typing icon until the scripts choose another.
    const TexturePtr& getTypingIconTexture();
    bool isShieldBlinking() const { return m_shieldBlinking; }
    // The phase of the blinking: whether the shield shows now.
    bool isShieldShown() const { return m_shieldShown; }

    // What the creature says, shown over it until cleared.
    void setText(const std::string& text, const Color& color);
    void clearText() { setText("", Color::white); }
    std::string getText() const;
    const StaticTextPtr& getStaticText() const { return m_text; }
    // Asks the session to send whether the creature types.
    void sendTyping();

    // The named shader draws the mount; none when the name names none.
    void setMountShader(const std::string& name);
    uint8_t getMountShaderId() const { return m_mountShaderId; }
    // Whether drawing applies the outfit's colours.
    void setDrawOutfitColor(bool draw) { m_drawOutfitColor = draw; }
    bool isDrawingOutfitColor() const { return m_drawOutfitColor; }
    // The shader the name is drawn with; empty draws it plainly.
    void setNameShader(const std::string& name) { m_nameShader = name; }
    const std::string& getNameShader() const { return m_nameShader; }
    // Name, bars and marks over the creature at a screen point of the map
    // pass; the information display fills it in.
    virtual void drawInformation(const MapPosInfo& posInfo, const Point& dest, int drawFlags);

    // ---- drawing -------------------------------------------------------------
    // The creature at the screen point of its square, into the current pool.
    void draw(const Point& dest, bool drawThings, LightView* lightView) override;
    // The body alone at a point; a colour other than white draws a tinted pass.
    void internalDraw(Point dest, const Color& color);
    // The whole creature into a widget rectangle through a frame buffer; a
    // size other than 0 takes a square of that side at its top-left corner.
    void draw(const Rect& destRect, uint8_t size, bool center);
    void drawLight(const Point& dest, LightView* lightView) override;
    // A height or speed of 0 switches the bounce off.
    void setBounce(uint8_t minHeight, uint8_t height, uint16_t speed);
    uint8_t getBounceMinHeight() const { return m_bounceMinHeight; }
    uint8_t getBounceHeight() const { return m_bounceHeight; }
    uint16_t getBounceSpeed() const { return m_bounceSpeed; }
    // The lift of the bounce at a moment of its timer, in pixels of a pool
    // scale: a triangle wave between the minimum and minimum + height.
    static int bounceLift(uint8_t minHeight, uint8_t height, uint16_t speed, int64_t elapsedMillis, float scale);

    // Attached effects that stop the walk animation, turn with the creature
    // or lend it their look while attached.
    void onStartAttachEffect(const AttachedEffectPtr& effect) override;
    void onDispatcherAttachEffect(const AttachedEffectPtr& effect) override;
    void onStartDetachEffect(const AttachedEffectPtr& effect) override;

    // The widget shown in place of the drawn information; none takes it down.
    void setWidgetInformation(const UIWidgetPtr& widget);
    const UIWidgetPtr& getWidgetInformation() const { return m_widgetInformation; }

    // ---- paper dolls ----------------------------------------------------------
    // Wears the paper doll after every one of lower or equal priority, facing
    // the drawn direction; "onAttach" follows on the dispatcher's next pass.
    void attachPaperdoll(const PaperdollPtr& paperdoll);
    // Raises "onDetach" on the paper doll.
    void onDetachPaperdoll(const PaperdollPtr& paperdoll);
    // Each removed paper doll gets "onDetach" first; true when any was removed.
    bool detachPaperdollById(uint16_t id);
    bool detachPaperdollByPriority(uint8_t priority);
    void clearPaperdolls();
    bool hasPaperdoll(uint16_t id) const;
    // The first worn with the id, or none.
    PaperdollPtr getPaperdollById(uint16_t id) const;
    // In priority order.
    const std::vector<PaperdollPtr>& getPaperdolls() const { return m_paperdolls; }
    // Turns every paper doll whose type is resolved.
    void setPaperdollsDirection(Crv::Direction direction);

protected:
    // Stores a changed value, keeping the old one, and tells whether it changed.
    template<typename T>
    static bool replace(T& stored, const T& value, T& old)
    {
        if (stored == value)
            return false;
        old = stored;
        stored = value;
        return true;
    }
    // The stored form of a new outfit: a look without category shows a
    // creature type, or an item when it names one.
    static Outfit storedForm(const Outfit& outfit);
    // Stores a changed server code and raises its event with the new code.
    void setCode(uint8_t& stored, uint8_t code, const char* event);
    void updateInformationColor();
    void computeFormulaSpeed();
    void nextWalkUpdate();
    void updateWalk();
    void updateWalkOffset(uint8_t walkedPixels);
    void updateWalkingTile();
    void updateWalkAnimation();
    // The square the walk offset puts the creature on, made when missing.
    TilePtr overlappedTile() const;
    void updateStepCache(uint16_t groundSpeed);
    void updateJump();
    void updateShield();
    // The next blink of the shield, one blink period on.
    void scheduleShieldBlink();
    // The disappearance that the dispatcher's next pass completes.
    void completeDisappearance();
    IconRenderData& iconRenderData();
    // The displacement in x and y, the mount's when mounted.
    Point mountedDisplacement() const;
    static void cancelEvent(EventPtr& event);
    // Drawing's parts: the squares, the outfit with its mount and colour
    // masks, and a look of another category.
    void drawSquares(const Point& dest, float scale);
    void drawOutfit(const Point& dest, const Color& color, int phase, bool useFrameBuffer);
    void drawCreatureLook(Point dest, const Color& color, int phase);
    void drawOtherLook(const Point& dest, const Color& color);
    void drawShopSign(const Point& dest, float scale);
    // The information display's parts: the bars under the name block, the
    // name block, the images by the bar and the status icons.
    struct InformationLayout;
    Rect drawInformationBars(const InformationLayout& layout, int flags);
    void drawInformationName(const InformationLayout& layout);
    void drawInformationImages(const InformationLayout& layout, const Rect& bar);
    void drawInformationIcons(const Rect& bar);
    // The paper dolls under or over the outfit, and their lights.
    void drawPaperdolls(const Point& dest, int phase, bool overOutfit, const Color& color);
    void drawPaperdollLights(const Point& dest, LightView* lightView);
    // Riding a mount whose type exists.
    bool isMounted() const { return getMountThingType() != nullptr; }
    // Milliseconds a step takes longer while the camera follows the creature.
    virtual uint32_t cameraStepAllowance() const { return 0; }
    // After a new speed is stored, before the running step is re-timed.
    virtual void onSpeedStored() {}

    // The durations computed for one speed on one ground speed, wide enough
    // for any diagonal factor.
    struct StepCache
    {
        uint16_t speed = 0;
        uint16_t groundSpeed = 0;
        uint32_t duration = 0;
        uint32_t updateInterval = 0;
        uint32_t diagonalDuration = 0;
    };

    Point m_walkOffset;
    Timer m_walkTimer;
    std::vector<PaperdollPtr> m_paperdolls;
    Timer m_walkAnimationTimer;
    Timer m_jumpTimer;
    Timer m_bounceTimer;
    // The name and the shop's name as the information display draws them.
    CachedText m_nameText;
    CachedText m_shopText;
    PointF m_jumpOffset;
    float m_jumpHeight = 0;
    float m_jumpDuration = 0;
    TilePtr m_walkingTile;
    EventPtr m_walkUpdateEvent;
    EventPtr m_walkFinishEvent;
    EventPtr m_disappearEvent;
    // The pending blink of the shield; one cycle at a time.
    EventPtr m_shieldBlinkEvent;
    std::unique_ptr<IconRenderData> m_iconRenderData;
    TexturePtr m_skullTexture;
    TexturePtr m_shieldTexture;
    TexturePtr m_emblemTexture;
    TexturePtr m_typeTexture;
    TexturePtr m_iconTexture;
    TexturePtr m_typingIconTexture;
    UIWidgetPtr m_widgetInformation;
    StaticTextPtr m_text;
    std::string m_nameShader;
    Position m_oldPosition;
    StepCache m_stepCache;
    Position m_lastStepToPosition;

    std::string m_name;
    std::string m_shopName;
    TexturePtr m_shopSign;
    TexturePtr m_shopTagIcon;
    TexturePtr m_shopPlaque;
    Position m_lastStepFromPosition;
    Outfit m_outfit;
    Light m_light{0, 215};
    Color m_informationColor = Color::white;
    Color m_timedSquareColor = Color::white;
    Color m_staticSquareColor = Color::white;
    uint32_t m_creatureId = 0;
    uint32_t m_masterId = 0;
    uint16_t m_formulaSpeed = 0;
    uint16_t m_speed = 0;
    uint16_t m_baseSpeed = 0;
    uint16_t m_staticWalkingSpeed = 0;
    Crv::Direction m_direction = Crv::South;
    uint8_t m_type = 255;
    uint8_t m_healthPercent = 101;
    uint8_t m_manaPercent = 101;
    uint8_t m_skull = 0;
    uint8_t m_icon = 0;
    uint8_t m_shield = 0;
    uint8_t m_emblem = 0;
    uint8_t m_walkAnimationPhase = 0;
    // Wide enough for any outfit's size.
    int m_exactSize = 0;
    uint8_t m_vocation = 0;
    uint8_t m_walkedPixels = 0;
    uint8_t m_walkAnimationBlockers = 0;
    uint8_t m_mountShaderId = 0;
    uint8_t m_bounceMinHeight = 0;
    uint8_t m_bounceHeight = 0;
    uint16_t m_bounceSpeed = 0;
    Crv::Direction m_pendingTurn = Crv::InvalidDirection;
    Crv::Direction m_lastStepDirection = Crv::InvalidDirection;
    bool m_walking = false;
    bool m_passable = false;
    // Not on the map until it first appears.
    bool m_removed = true;
    bool m_stepOnReappearance = false;
    bool m_cameraFollowing = false;
    bool m_shieldBlinking = false;
    bool m_shieldShown = true;
    bool m_drawOutfitColor = true;
    // The typing icon is looked up on first use, once per creature.
    bool m_typingIconLoaded = false;
    bool m_typing = false;
    bool m_covered = false;
    bool m_timedSquareVisible = false;
    bool m_staticSquareVisible = false;
};
