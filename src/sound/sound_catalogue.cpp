// The game's sound catalogue: the sounds files that the assets' index lists,
// the lookups the protocol sounds and the item ambience make in it, and the
// folder the catalogue's files play from.

#include <fmt/format.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"
#include "sound/sound_world.h"

namespace sounds = corvanth::protobuf::sounds;

namespace {

// From this client version on, a catalogue that fails to load is reported.
constexpr uint16_t kFirstReportingClientVersion = 1300;

// Visits each element of an array, each member value of an object in key
// order, nothing for null, and any other single value once.
template<typename Visit>
void forEachIndexEntry(const nlohmann::json& index, Visit visit)
{
    if (index.is_null())
        return;
    if (index.is_array() || index.is_object()) {
        for (const auto& entry : index)
            visit(entry);
        return;
    }
    // A lone text or number also reaches the visitor. The one in loadClientFiles asks for an
    // object, so such an index throws there and the load fails.
    visit(index);
}

// An enumerated field's number as the file stores it. The parser sets a
// number its enumeration does not name aside among the message's unknown
// fields, where the typed accessor does not see it; the last one stored wins.
template<typename Message>
uint32_t storedEnumNumber(const Message& message, int fieldNumber, bool typed, uint32_t typedValue)
{
    // A number the parser recognised is final, and the unknown fields are then not searched. For a
    // stored 25 that the enumeration does not name, typed is false, typedValue is only the field's
    // default, and the loop below finds the 25. With nothing stored at all, the default is
    // returned.
    if (typed)
        return typedValue;
    uint32_t number = typedValue;
    const google::protobuf::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const google::protobuf::UnknownField& field = unknown.field(i);
        // The wire type is checked as well as the number, because varint() may only be read from a
        // field of that type.
        if (field.number() == fieldNumber && field.type() == google::protobuf::UnknownField::TYPE_VARINT)
            number = uint32_t(field.varint());
    }
    return number;
}

ClientSoundRange readRange(const sounds::MinMaxFloat& range)
{
    return {range.min_value(), range.max_value()};
}

// Parts the entry lacks keep the defaults of ClientSoundEffect: ranges of (0, 0), sound id 0 and
// an empty list. The lookups depend on this, since they read 0 and empty as having no such sound.
ClientSoundEffect readSoundEffect(const sounds::NumericSoundEffect& entry)
{
    ClientSoundEffect effect;
    effect.clientId = entry.id();
    effect.type =
        ClientSoundType(storedEnumNumber(entry, sounds::NumericSoundEffect::kNumericSoundTypeFieldNumber,
                                         entry.has_numeric_sound_type(), uint32_t(entry.numeric_sound_type())));
    if (entry.has_random_pitch())
        effect.randomPitch = readRange(entry.random_pitch());
    if (entry.has_random_volume())
        effect.randomVolume = readRange(entry.random_volume());
    if (entry.has_simple_sound_effect())
        effect.soundId = entry.simple_sound_effect().sound_id();
    if (entry.has_random_sound_effect()) {
        const auto& ids = entry.random_sound_effect().random_sound_id();
        effect.randomSoundId.assign(ids.begin(), ids.end());
    }
    return effect;
}

ClientLocationAmbient readLocationAmbient(const sounds::AmbienceStream& entry)
{
    ClientLocationAmbient ambient{entry.id(), entry.looping_sound_id(), {}};
    for (const auto& delayed : entry.delayed_effects())
        ambient.delayedEffects.push_back({delayed.numeric_sound_effect_id(), delayed.delay_seconds()});
    return ambient;
}

ClientItemAmbient readItemAmbient(const sounds::AmbienceObjectStream& entry)
{
    ClientItemAmbient ambient;
    ambient.id = entry.id();
    ambient.countedTypes.assign(entry.counted_appearance_types().begin(), entry.counted_appearance_types().end());
    // A reach of 0 means that the file gives none, so the default stays: 0 becomes 8 tiles, while
    // 5 stays 5.
    if (entry.max_sound_distance() != 0)
        ambient.maxSoundDistance = entry.max_sound_distance();
    for (const auto& effect : entry.sound_effects())
        ambient.soundEffects.push_back({effect.looping_sound_id(), effect.count()});
    return ambient;
}

} // namespace

// True means that the index was read and walked to its end, not that its sounds files loaded. A
// sounds file that fails is logged by loadFromProtobuf and its result dropped, so the entries
// after it are still tried.
bool SoundManager::loadClientFiles(const std::string& directory)
{
    try {
        // The directory is joined to the names without a separator, here and in loadFromProtobuf,
        // so it must end with one.
        const std::string indexName = ResourceManager::guessFilePath(directory + "catalog-sound", "json");
        const nlohmann::json index =
            nlohmann::json::parse(g_resources.readFileContents(g_resources.resolvePath(indexName)));
        forEachIndexEntry(index, [&](const nlohmann::json& entry) {
            // Each entry must be an object; one whose type is anything but
            // the text "sounds" (another text, another kind of value, none)
            // names no sounds file and is passed over.
            const auto& members = entry.get_ref<const nlohmann::json::object_t&>();
            // A sounds entry without a text under "file" throws and ends the walk. Files applied
            // before it stay in the catalogue.
            if (const auto type = members.find("type"); type != members.end() && type->second == "sounds")
                loadFromProtobuf(directory, entry.at("file").get<std::string>());
        });
        return true;
    } catch (const std::exception& e) {
        if (soundWorld().getClientVersion() >= kFirstReportingClientVersion)
            g_logger.warning("Failed to load '{}' (Sounds): {}", directory, e.what());
        return false;
    }
}

// The message is parsed in full before the catalogue is touched, so a file that cannot be read or
// parsed leaves the earlier contents in place.
bool SoundManager::loadFromProtobuf(const std::string& directory, const std::string& fileName)
{
    try {
        std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
        g_resources.readFileStream(g_resources.resolvePath(fmt::format("{}{}", directory, fileName)), stream);
        sounds::Sounds file;
        if (!file.ParseFromIstream(&stream))
            throw stdext::exception("the file is not a valid sounds message");
        applySoundsFile(file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load soundbank '{}': {}", fileName, e.what());
        return false;
    }
}

// Replaces the effects, ambiences and music with those of this file, but adds its audio file names
// to the ones already known. After an index that lists two files, the names of both resolve while
// only the second one's effects remain.
void SoundManager::applySoundsFile(const sounds::Sounds& file)
{
    m_clientSoundEffects.clear();
    m_clientLocationAmbients.clear();
    m_clientMusic.clear();
    // For a repeated id the last name wins, across files too, unlike the tables below, where the
    // first entry of an id is kept.
    for (const auto& sound : file.sound())
        m_audioFileNames[sound.id()] = sound.filename();
    for (const auto& entry : file.numeric_sound_effect())
        if (!m_clientSoundEffects.contains(entry.id()))
            m_clientSoundEffects.emplace(entry.id(), readSoundEffect(entry));
    for (const auto& entry : file.ambience_stream())
        if (!m_clientLocationAmbients.contains(entry.id()))
            m_clientLocationAmbients.emplace(entry.id(), readLocationAmbient(entry));

    resetItemAmbience();
    // Besides the old ambiences this drops their extent, which addItemAmbient can only raise.
    // Otherwise a long reach from an earlier file would keep the scan distance wide.
    clearItemAmbients();
    for (const auto& entry : file.ambience_object_stream())
        addItemAmbient(readItemAmbient(entry));
    m_itemAmbienceRebuildRequested = true;

    for (const auto& entry : file.music_template())
        if (!m_clientMusic.contains(entry.id()))
            m_clientMusic.emplace(entry.id(),
                                  ClientMusic{entry.id(), entry.sound_id(),
                                              storedEnumNumber(entry, sounds::MusicTemplate::kMusicTypeFieldNumber,
                                                               entry.has_music_type(), uint32_t(entry.music_type()))});
}

void SoundManager::addItemAmbient(ClientItemAmbient ambient)
{
    const uint32_t id = ambient.id;
    // The first entry of an id stays, and its types are listed once: a
    // repeated id or type would count each item more than once.
    const auto [stored, inserted] = m_clientItemAmbients.try_emplace(id, std::move(ambient));
    if (!inserted)
        return;
    // The extent is the longest reach added so far: reaches of 5, 12 and 9 leave it at 12.
    m_itemAmbienceExtent = std::max(m_itemAmbienceExtent, stored->second.maxSoundDistance);
    for (const uint32_t type : stored->second.countedTypes) {
        std::vector<uint32_t>& ambiences = m_itemAmbienceIndex[type];
        // Looking at the last id is enough, because an id passes the insertion above once and all
        // its types are listed in this one call. Types 7, 9, 7 put the id once under 7 and once
        // under 9.
        if (ambiences.empty() || ambiences.back() != id)
            ambiences.push_back(id);
    }
}

// Callers narrow unsigned ids to int, and the cast back restores them: 3000000000 arrives as
// -1294967296 and is looked up as 3000000000 again. An unknown id gives an empty name.
std::string SoundManager::getAudioFileNameById(int id) const
{
    const auto it = m_audioFileNames.find(uint32_t(id));
    return it == m_audioFileNames.end() ? std::string() : it->second;
}

// The random choices take precedence over the single sound, the same order
// chooseProtocolAudioFileId follows. An unknown effect and one without sounds both give an empty
// list.
std::vector<uint32_t> SoundManager::getRandomSoundIds(uint32_t soundEffectId) const
{
    const ClientSoundEffect* effect = getClientSoundEffect(soundEffectId);
    if (!effect)
        return {};
    if (!effect->randomSoundId.empty())
        return effect->randomSoundId;
    if (effect->soundId != 0)
        return {effect->soundId};
    return {};
}

// The pointer leads into the table that applySoundsFile clears, so it must not be kept across a
// load.
const ClientSoundEffect* SoundManager::getClientSoundEffect(uint32_t soundEffectId) const
{
    const auto it = m_clientSoundEffects.find(soundEffectId);
    return it == m_clientSoundEffects.end() ? nullptr : &it->second;
}

ClientSoundType SoundManager::getSoundEffectType(uint32_t soundEffectId) const
{
    const ClientSoundEffect* effect = getClientSoundEffect(soundEffectId);
    return effect ? effect->type : NUMERIC_SOUND_TYPE_UNKNOWN;
}

// The result is never below 8, which also covers an ambience whose own distance is 0, since
// reach() counts that as 8. Extents of 0 and 5 give 8, and 12 gives 12.
uint32_t SoundManager::getItemAmbienceScanDistance() const
{
    return std::max(m_itemAmbienceExtent, ClientItemAmbient::kDefaultMaxSoundDistance);
}

// The prefix is formatted again only when the protocol version has changed. Version 1340 gives
// "/sounds/1340/", and version 0 an empty prefix, with which names are used as they stand.
void SoundManager::updateSoundPathPrefix()
{
    const uint16_t version = soundWorld().getProtocolVersion();
    if (int(version) == m_soundPathPrefixVersion)
        return;
    m_soundPathPrefixVersion = version;
    m_soundPathPrefix = version == 0 ? std::string() : fmt::format("/sounds/{}/", version);
}

std::string SoundManager::buildProtocolSoundPath(const std::string& name)
{
    updateSoundPathPrefix();
    return m_soundPathPrefix.empty() ? name : m_soundPathPrefix + name;
}

// The three are cleared together because the index holds ids of the ambiences and the extent is
// their longest reach.
void SoundManager::clearItemAmbients()
{
    m_clientItemAmbients.clear();
    m_itemAmbienceIndex.clear();
    m_itemAmbienceExtent = 0;
}

// Effects, location ambiences, music and audio file names are left as they are.
void SoundManager::resetSoundCatalogue()
{
    clearItemAmbients();
    m_soundPathPrefix.clear();
    m_soundPathPrefixVersion = kNoPrefixVersion;
}

// Null when no ambience counts the type; otherwise the list has at least one id, in the order the
// ambiences were added. It is valid until clearItemAmbients runs.
const std::vector<uint32_t>* SoundManager::getItemAmbienceIds(uint32_t itemTypeId) const
{
    const auto it = m_itemAmbienceIndex.find(itemTypeId);
    return it == m_itemAmbienceIndex.end() ? nullptr : &it->second;
}
