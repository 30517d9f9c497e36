/*
 * Turns one data file of thing types into a JSON document, driven by command line options.
 * parseRequest consumes the options and yields a Request; run starts the script engine and the
 * thing registry, applies the version, loads the file, builds the document and hands its text to
 * writeDocument. The JSON is built from the inside out: a category collects its types, and each
 * type gets common members plus, for items, a further set. The work goes through the global g_lua,
 * g_things and g_game, so the order of the steps in run matters. Keys appear in the output in the
 * order they are assigned, because Json is the ordered variant.
 */
#include "game/assets/datdump.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/base/scope_guard.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "script/lua_interface.h"

namespace datdump {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kDumpOption = "--dump-dat-to-json";
constexpr std::string_view kOutputOption = "--dump-dat-output";
constexpr std::string_view kCompactOption = "--dump-dat-compact";
// Slot 0 counts towards the size, so 65536 slots mean a highest id of 65535, the last one that
// fits the uint16_t cast in categoryToJson.
constexpr size_t kMaxSlots = 65536;
constexpr int kVersionExtendedSprites = 960;
constexpr int kVersionAnimations = 1050;
constexpr int kVersionFrameGroups = 1057;

// Accepts both "flag=value" and "flag value". In the second form the value is erased here while
// the flag stays at index, so the caller erases exactly one element in either case. Nothing comes
// back when the argument is another option or no value follows; "flag=" yields an empty string,
// which is not the same as nothing.
std::optional<std::string> readFlagValue(std::vector<std::string>& args, size_t index, std::string_view flag)
{
    const std::string& arg = args[index];
    if (arg.size() < flag.size() || arg.compare(0, flag.size(), flag) != 0)
        return std::nullopt;
    if (arg.size() > flag.size()) {
        // A longer option that merely begins with the same text is not a match.
        if (arg[flag.size()] != '=')
            return std::nullopt;
        return arg.substr(flag.size() + 1);
    }
    if (index + 1 >= args.size())
        return std::nullopt;
    std::string value = args[index + 1];
    args.erase(args.begin() + long(index) + 1);
    return value;
}

// The result is used as a key of the categories object, so each category needs a distinct name. A
// new enum value without its own case would fall into the default and share the key "missiles".
std::string categoryToString(ThingCategory category)
{
    switch (category) {
        case ThingCategoryItem:
            return "items";
        case ThingCategoryCreature:
            return "creatures";
        case ThingCategoryEffect:
            return "effects";
        default:
            return "missiles";
    }
}

// true when the type has the attribute, else "none".
Json flagValue(const ThingType& type, ThingAttr attr)
{
    return type.hasAttr(attr) ? Json(true) : Json("none");
}

// Writes every key for every item, set or not, so two dumps have the same shape and differ only in
// values. The table order is the output order.
Json itemFlags(const ThingType& type)
{
    static constexpr std::pair<const char*, ThingAttr> kFlags[] = {
        {"floorChange", ThingAttrFloorChange},
        {"ground", ThingAttrGround},
        {"groundBorder", ThingAttrGroundBorder},
        {"onTop", ThingAttrOnTop},
        {"onBottom", ThingAttrOnBottom},
        {"fullGround", ThingAttrFullGround},
        {"notWalkable", ThingAttrNotWalkable},
        {"notPathable", ThingAttrNotPathable},
        {"blockProjectile", ThingAttrBlockProjectile},
        {"container", ThingAttrContainer},
        {"stackable", ThingAttrStackable},
        {"forceUse", ThingAttrForceUse},
        {"multiUse", ThingAttrMultiUse},
        {"writable", ThingAttrWritable},
        {"writableOnce", ThingAttrWritableOnce},
        {"chargeable", ThingAttrChargeable},
        {"fluidContainer", ThingAttrFluidContainer},
        {"splash", ThingAttrSplash},
        {"hasElevation", ThingAttrHasElevation},
        {"hasDisplacement", ThingAttrHasDisplacement},
        {"hasLight", ThingAttrHasLight},
        {"notMoveable", ThingAttrNotMoveable},
        {"pickupable", ThingAttrPickupable},
        {"hangable", ThingAttrHangable},
        {"hookSouth", ThingAttrHookSouth},
        {"hookEast", ThingAttrHookEast},
        {"rotateable", ThingAttrRotateable},
        {"dontHide", ThingAttrDontHide},
        {"translucent", ThingAttrTranslucent},
        {"lyingCorpse", ThingAttrLyingCorpse},
        {"animateAlways", ThingAttrAnimateAlways},
        {"ignoreLook", ThingAttrIgnoreLook},
        {"cloth", ThingAttrCloth},
        {"market", ThingAttrMarket},
        {"usable", ThingAttrUsable},
        {"wrapable", ThingAttrWrapable},
        {"unwrapable", ThingAttrUnwrapable},
        {"wearOut", ThingAttrWearOut},
        {"clockExpire", ThingAttrClockExpire},
        {"expire", ThingAttrExpire},
        {"expireStop", ThingAttrExpireStop},
        {"podium", ThingAttrPodium},
        {"topEffect", ThingAttrTopEffect},
        {"defaultAction", ThingAttrDefaultAction},
        {"decoKit", ThingAttrDecoKit},
    };
    Json flags = Json::object();
    for (const auto& [name, attr] : kFlags)
        flags[name] = flagValue(type, attr);
    return flags;
}

// Each value is guarded by its attribute, which keeps a real zero apart from an absent value: an
// item with the elevation attribute and elevation 0 writes 0, one without it writes "none".
Json itemMembers(const ThingType& type, Json thing)
{
    thing["groundSpeed"] = type.hasAttr(ThingAttrGround) ? Json(type.getGroundSpeed()) : Json("none");
    thing["elevation"] = type.hasAttr(ThingAttrHasElevation) ? Json(type.getElevation()) : Json("none");
    thing["light"] = type.hasAttr(ThingAttrHasLight)
                         ? Json{{"intensity", type.getLight().intensity}, {"color", type.getLight().color}}
                         : Json("none");
    thing["minimapColor"] = type.hasAttr(ThingAttrMinimapColor) ? Json(type.getMinimapColor()) : Json("none");
    thing["lensHelp"] = type.hasAttr(ThingAttrLensHelp) ? Json(type.getLensHelp()) : Json("none");
    thing["flags"] = itemFlags(type);
    return thing;
}

Json thingTypeToJson(const ThingType& type, ThingCategory category, uint16_t id)
{
    Json thing = Json::object();
    thing["id"] = id;
    thing["category"] = categoryToString(category);
    thing["name"] = type.getName();
    // Unlike the other members, the description is left out altogether when it is empty.
    if (!type.getDescription().empty())
        thing["description"] = type.getDescription();
    thing["size"] = Json{{"width", type.getWidth()}, {"height", type.getHeight()}, {"layers", type.getLayers()}};
    thing["patterns"] = Json{{"x", type.getNumPatternX()}, {"y", type.getNumPatternY()}, {"z", type.getNumPatternZ()}};
    thing["animationPhases"] = type.getAnimationPhases();
    thing["displacement"] = type.hasAttr(ThingAttrHasDisplacement)
                                ? Json{{"x", type.getDisplacementX()}, {"y", type.getDisplacementY()}}
                                : Json("none");
    return category == ThingCategoryItem ? itemMembers(type, std::move(thing)) : thing;
}

// Walks the slots from id 1 and skips null entries, so positions in the array do not match ids; a
// reader has to use the "id" member.
Json categoryToJson(ThingCategory category)
{
    const ThingTypeList& types = g_things.getThingTypes(category);
    if (types.size() > kMaxSlots)
        throw std::runtime_error("thing list for category " + categoryToString(category) + " exceeds uint16_t range (" +
                                 std::to_string(types.size() - 1) + " entries)");
    Json list = Json::array();
    for (size_t id = 1; id < types.size(); ++id) {
        if (types[id] && !types[id]->isNull())
            list.push_back(thingTypeToJson(*types[id], category, uint16_t(id)));
    }
    return list;
}

void applyVersion(int version)
{
    // Zero and negative versions leave both the client version and the three features as they are.
    if (version <= 0)
        return;
    if (version > std::numeric_limits<uint16_t>::max())
        throw std::out_of_range("client version " + std::to_string(version) + " is outside 0..65535");
    g_game.setClientVersion(uint16_t(version));
    // Each feature is set to true or false explicitly, so an older version also switches it off.
    // Version 1050, for example, turns on extended sprites and animations but not frame groups.
    g_game.setFeature(Crv::kFeatureExtendedSprites, version >= kVersionExtendedSprites);
    g_game.setFeature(Crv::kFeatureAnimations, version >= kVersionAnimations);
    g_game.setFeature(Crv::kFeatureFrameGroups, version >= kVersionFrameGroups);
}

void writeDocument(const Request& request, const std::string& text)
{
    if (request.outputPath.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // Binary mode keeps '\n' as a single byte on every platform, and trunc replaces the content of
    // an existing file.
    std::ofstream out(request.outputPath, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("unable to open output file: " + request.outputPath);
    out << text << '\n';
}

} // namespace

// Finds the dump option anywhere after the program name, then requires everything else on the
// command line to be a dump option too. An argument before the main option is therefore checked
// just like one after it. On success only the program name is left in args.
std::optional<Request> parseRequest(std::vector<std::string>& args)
{
    size_t at = 1;
    while (at < args.size() && args[at].compare(0, kDumpOption.size(), kDumpOption) != 0)
        ++at;
    if (at >= args.size())
        return std::nullopt;

    const auto value = readFlagValue(args, at, kDumpOption);
    if (!value)
        throw std::runtime_error("--dump-dat-to-json requires an argument (e.g. --dump-dat-to-json=version)");
    Request request;
    request.datPath = "data/things/" + *value + "/Aldmoor.dat";
    // The whole value names the folder, while stoi reads its leading number: "1098" gives
    // data/things/1098/Aldmoor.dat and version 1098. A value that does not start with a number
    // makes stoi throw.
    request.version = std::stoi(*value);
    args.erase(args.begin() + long(at));

    // Each pass handles the argument at index 1 and erases it, so the loop ends once only index 0
    // remains. An output option with no value after it ends up in the unknown argument branch.
    while (args.size() > 1) {
        if (auto output = readFlagValue(args, 1, kOutputOption)) {
            request.outputPath = *output;
        } else if (args[1] == kCompactOption) {
            request.compact = true;
        } else {
            throw std::runtime_error("unknown datdump argument: " + args[1]);
        }
        args.erase(args.begin() + 1);
    }
    return request;
}

bool run(const Request& request)
{
    // parseRequest always fills the path, so this catches a Request put together by other means.
    if (request.datPath.empty())
        throw std::invalid_argument(
            "--dump-dat-to-json requires a DAT file path (e.g. --dump-dat-to-json=data/Aldmoor.dat)");

    g_lua.init();
    // The guards run in reverse order of declaration on return and on an exception: the registry
    // stops first, while the script engine is still up.
    ScopeGuard stopLua([] { g_lua.terminate(); });
    g_things.init();
    ScopeGuard stopRegistry([] { g_things.terminate(); });

    // The version and features have to be in place before loadDat runs.
    applyVersion(request.version);
    if (!g_things.loadDat(request.datPath))
        throw std::runtime_error("unable to load DAT file: " + request.datPath);

    Json document = Json::object();
    document["datSignature"] = g_things.getDatSignature();
    document["contentRevision"] = g_things.getContentRevision();
    document["clientVersion"] = g_game.getClientVersion();
    Json categories = Json::object();
    for (uint8_t category = ThingCategoryItem; category < ThingLastCategory; ++category)
        categories[categoryToString(ThingCategory(category))] = categoryToJson(ThingCategory(category));
    document["categories"] = std::move(categories);

    // The text is complete before writeDocument opens the output, so an error while building or
    // serializing, such as a string that is not valid UTF-8, leaves an existing output file
    // untouched.
    const std::string text = request.compact ? document.dump() : document.dump(2);
    writeDocument(request, text);
    return true;
}

} // namespace datdump
