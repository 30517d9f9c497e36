// The game setup file: any markup that parses is read without a crash; the
// sprite size never becomes 0; an integer value changes only to a value that
// a node of its key states (so nothing is cut to the member's width); a key
// the text never names keeps its default; and reading the same file again
// over the result changes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "fuzz_check.h"
#include "game/session/game_config.h"

namespace {

struct IntegerKey
{
    const char* tag;
    std::function<int(const GameConfig&)> read;
};

const std::vector<IntegerKey> kIntegerKeys = {
    {"sprite-size", [](const GameConfig& c) { return int(c.getSpriteSize()); }},
    {"max-z", [](const GameConfig& c) { return int(c.getMapMaxZ()); }},
    {"sea-floor", [](const GameConfig& c) { return int(c.getMapSeaFloor()); }},
    {"underground-floor", [](const GameConfig& c) { return int(c.getMapUndergroundFloor()); }},
    {"aware-underground-floor-range", [](const GameConfig& c) { return int(c.getMapAwareUndergroundFloorRange()); }},
    {"max-elevation", [](const GameConfig& c) { return int(c.getTileMaxElevation()); }},
    {"max-things", [](const GameConfig& c) { return int(c.getTileMaxThings()); }},
    {"transparent-floor-view-range", [](const GameConfig& c) { return int(c.getTransparentFloorViewRange()); }},
    {"shield-blink-ticks", [](const GameConfig& c) { return int(c.getShieldBlinkTicks()); }},
    {"volatile-square-duration", [](const GameConfig& c) { return int(c.getVolatileSquareDuration()); }},
    {"invisible-ticks-per-frame", [](const GameConfig& c) { return int(c.getInvisibleTicksPerFrame()); }},
    {"item-ticks-per-frame", [](const GameConfig& c) { return int(c.getItemTicksPerFrame()); }},
    {"effect-ticks-per-frame", [](const GameConfig& c) { return int(c.getEffectTicksPerFrame()); }},
    {"missile-ticks-per-frame", [](const GameConfig& c) { return int(c.getMissileTicksPerFrame()); }},
    {"animated-text-duration", [](const GameConfig& c) { return int(c.getAnimatedTextDuration()); }},
    {"static-duration-per-character", [](const GameConfig& c) { return int(c.getStaticDurationPerCharacter()); }},
    {"min-static-text-duration", [](const GameConfig& c) { return int(c.getMinStaticTextDuration()); }},
};

// Whether some node of the tree with the tag states the value.
bool states(const CVMLNode& node, const std::string& tag, int value)
{
    for (const auto& child : node.allChildren()) {
        if (child->tag() == tag) {
            try {
                if (child->value<int>() == value)
                    return true;
            } catch (const CVMLException&) {
            }
        }
        if (states(*child, tag, value))
            return true;
    }
    return false;
}

// Reads the document; false when a value did not convert.
bool load(GameConfig& config, const CVMLNodePtr& document)
{
    try {
        config.loadDocument(document);
        return true;
    } catch (const stdext::exception&) {
        return false;
    }
}

std::vector<int> integersOf(const GameConfig& config)
{
    std::vector<int> values;
    for (const auto& key : kIntegerKeys)
        values.push_back(key.read(config));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    const std::string_view text = fuzz::textOf(data, size);
    CVMLDocumentPtr document;
    try {
        document = CVMLDocument::parseText(text, "setup.cvml");
    } catch (const CVMLException&) {
        return 0;
    }
    const GameConfig defaults;
    GameConfig config;
    const bool whole = load(config, document);
    fuzz::check(config.getSpriteSize() != 0, "the sprite size became 0");
    for (const auto& key : kIntegerKeys) {
        const int value = key.read(config);
        if (value == key.read(defaults))
            continue;
        fuzz::check(text.find(key.tag) != std::string_view::npos, std::string(key.tag) + " changed unnamed");
        fuzz::check(states(*document, key.tag, value),
                    std::string(key.tag) + " holds " + std::to_string(value) + ", which no node states");
    }
    if (whole) {
        const std::vector<int> first = integersOf(config);
        fuzz::check(load(config, document), "a second reading failed where the first did not");
        fuzz::check(integersOf(config) == first, "a second reading changed the values");
    }
    return 0;
}
