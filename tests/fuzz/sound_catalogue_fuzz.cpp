// Sound catalogues: the first byte chooses what the rest is. A sounds file
// either loads, with exactly the ids an independent decode of it gives (the
// first entry of an id kept, audio names laid over the earlier ones), or
// fails and leaves the catalogue loaded before it as it was. An index either
// walks, or fails and only ever when it holds no valid JSON, an entry that
// is no object, or a sounds entry without a text file name; either way the
// catalogue holds only what some file gave.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <physfs.h>

#include "fuzz_check.h"
#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"

namespace {

namespace sounds = corvanth::protobuf::sounds;

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The catalogue every run starts from: audio files 1 and 2, effect 5 and an
// item ambience of reach 11.
sounds::Sounds baseFile()
{
    sounds::Sounds file;
    for (const uint32_t id : {1u, 2u}) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename("base/" + std::to_string(id) + ".ogg");
    }
    auto* effect = file.add_numeric_sound_effect();
    effect->set_id(5);
    effect->set_numeric_sound_type(sounds::NUMERIC_SOUND_TYPE_UI);
    effect->mutable_simple_sound_effect()->set_sound_id(1);
    auto* items = file.add_ambience_object_stream();
    items->set_id(9);
    items->set_max_sound_distance(11);
    items->add_counted_appearance_types(100);
    return file;
}

std::string folderToRemove;

// A folder mounted at "/fuzz/" with the base file, and "other.dat" (effect 6)
// that an index may name.
const std::filesystem::path& folder()
{
    static const std::filesystem::path dir = [] {
        fuzz::quietLogger();
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-catalogue-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            fuzz::fail("no temporary folder");
        if (!PHYSFS_isInit())
            PHYSFS_init(nullptr);
        PHYSFS_mount(pattern.c_str(), "/fuzz", 0);
        writeFile(std::filesystem::path(pattern) / "base.dat", baseFile().SerializeAsString());
        sounds::Sounds other;
        other.add_numeric_sound_effect()->set_id(6);
        writeFile(std::filesystem::path(pattern) / "other.dat", other.SerializeAsString());
        folderToRemove = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folderToRemove, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// What the lookups show of a catalogue, for the ids a run can name.
struct Snapshot
{
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, std::vector<uint32_t>> randomIds;
    std::set<uint32_t> itemAmbiences;
    std::map<uint32_t, std::vector<uint32_t>> ambiencesOfType;
    uint32_t scanDistance = 0;

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const SoundManager& sounds, const std::set<uint32_t>& ids, const std::set<uint32_t>& types)
{
    Snapshot shot;
    for (const uint32_t id : ids) {
        shot.names[id] = sounds.getAudioFileNameById(int(id));
        if (sounds.getClientSoundEffect(id))
            shot.randomIds[id] = sounds.getRandomSoundIds(id);
    }
    for (const auto& [id, ambient] : sounds.getClientItemAmbients())
        shot.itemAmbiences.insert(id);
    for (const uint32_t type : types)
        if (const std::vector<uint32_t>* listed = sounds.getItemAmbienceIds(type))
            shot.ambiencesOfType[type] = *listed;
    shot.scanDistance = sounds.getItemAmbienceScanDistance();
    return shot;
}

// Every id the file names, and those of the base.
std::set<uint32_t> namedIds(const sounds::Sounds& file)
{
    std::set<uint32_t> ids = {1, 2, 5, 6, 9};
    for (const auto& sound : file.sound())
        ids.insert(sound.id());
    for (const auto& effect : file.numeric_sound_effect())
        ids.insert(effect.id());
    return ids;
}

// Every item type the file counts, and that of the base.
std::set<uint32_t> countedTypes(const sounds::Sounds& file)
{
    std::set<uint32_t> types = {100};
    for (const auto& items : file.ambience_object_stream())
        types.insert(items.counted_appearance_types().begin(), items.counted_appearance_types().end());
    return types;
}

// The catalogue the file gives over the base, decoded here on its own: the
// first entry of an id counts, and lists its id once under each of its types.
Snapshot expectedAfter(const sounds::Sounds& file, const std::set<uint32_t>& ids)
{
    std::map<uint32_t, std::string> names = {{1, "base/1.ogg"}, {2, "base/2.ogg"}};
    for (const auto& sound : file.sound())
        names[sound.id()] = sound.filename();
    Snapshot shot;
    for (const uint32_t id : ids)
        shot.names[id] = names.contains(id) ? names[id] : std::string();
    for (const auto& effect : file.numeric_sound_effect()) {
        if (shot.randomIds.contains(effect.id()))
            continue;
        const auto& randoms = effect.random_sound_effect().random_sound_id();
        std::vector<uint32_t> choice(randoms.begin(), randoms.end());
        if (choice.empty() && effect.simple_sound_effect().sound_id() != 0)
            choice.push_back(effect.simple_sound_effect().sound_id());
        shot.randomIds[effect.id()] = choice;
    }
    shot.scanDistance = 8;
    for (const auto& items : file.ambience_object_stream()) {
        if (!shot.itemAmbiences.insert(items.id()).second)
            continue;
        shot.scanDistance = std::max(shot.scanDistance, items.max_sound_distance());
        for (const uint32_t type : items.counted_appearance_types()) {
            std::vector<uint32_t>& listed = shot.ambiencesOfType[type];
            if (std::find(listed.begin(), listed.end(), items.id()) == listed.end())
                listed.push_back(items.id());
        }
    }
    return shot;
}

void checkSoundsFile(SoundManager& manager, const std::string& bytes)
{
    writeFile(folder() / "input.dat", bytes);
    sounds::Sounds file;
    const bool valid = file.ParseFromString(bytes);
    const std::set<uint32_t> ids = valid ? namedIds(file) : std::set<uint32_t>{1, 2, 5, 6, 9};
    const std::set<uint32_t> types = valid ? countedTypes(file) : std::set<uint32_t>{100};
    const Snapshot before = snapshot(manager, ids, types);
    const bool loaded = manager.loadFromProtobuf("/fuzz/", "input.dat");
    fuzz::check(loaded == valid, "a sounds file loaded unlike its own decode");
    if (!loaded) {
        fuzz::check(snapshot(manager, ids, types) == before, "a sounds file that failed changed the catalogue");
        return;
    }
    fuzz::check(snapshot(manager, ids, types) == expectedAfter(file, ids),
                "the catalogue differs from the file's decode");
}

// An index fails only for text that is not JSON or an entry the loader cannot read.
bool indexIsReadable(const std::string& text)
{
    const nlohmann::json index = nlohmann::json::parse(text, nullptr, false);
    if (index.is_discarded())
        return false;
    std::vector<const nlohmann::json*> entries;
    if (index.is_array() || index.is_object())
        for (const auto& entry : index)
            entries.push_back(&entry);
    else if (!index.is_null())
        entries.push_back(&index);
    for (const nlohmann::json* entry : entries) {
        if (!entry->is_object())
            return false;
        // Only a sounds entry is read further; any other type, or none, is passed over.
        const auto type = entry->find("type");
        if (type == entry->end() || !type->is_string() || type->get<std::string>() != "sounds")
            continue;
        const auto file = entry->find("file");
        if (file == entry->end() || !file->is_string())
            return false;
    }
    return true;
}

void checkIndex(SoundManager& manager, const std::string& text)
{
    writeFile(folder() / "catalog-sound.json", text);
    const bool loaded = manager.loadClientFiles("/fuzz/");
    fuzz::check(loaded == indexIsReadable(text), "the index walked unlike its own decode");
    // Only base.dat and other.dat hold effects, and the input file holds none.
    for (const uint32_t id : {5u, 6u})
        if (manager.getClientSoundEffect(id))
            fuzz::check(manager.getClientSoundEffect(id)->clientId == id, "an effect under another id");
    fuzz::check(manager.getAudioFileNameById(1) == "base/1.ogg", "an index lost an audio name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    folder();
    SoundManager manager;
    if (!manager.loadFromProtobuf("/fuzz/", "base.dat"))
        fuzz::fail("the base catalogue did not load");
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        checkSoundsFile(manager, rest);
    } else {
        writeFile(folder() / "input.dat", "");
        checkIndex(manager, rest);
    }
    return 0;
}
