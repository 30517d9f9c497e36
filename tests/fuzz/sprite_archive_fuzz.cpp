// Sprite archive indexes (after the version byte): an index reads into
// entries that all lie inside the file, each under the number its name starts
// with, or fails with one of the reader's errors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/resources/file_stream.h"
#include "fuzz_check.h"
#include "game/assets/sprite_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogger();
    FileStream stream("fuzz.cwm", fuzz::textOf(data, size));
    CwmIndex index;
    try {
        index = SpriteManager::readArchiveIndex(stream);
    } catch (const stdext::exception& e) {
        const std::string_view error = e.what();
        fuzz::check(error.ends_with("read failed") || error.ends_with("lies outside the file") ||
                        error.ends_with("does not start with a number") || error.ends_with("is out of range") ||
                        error.ends_with("do not fit in the file"),
                    "unexpected archive error: " + std::string(error));
        return 0;
    }
    fuzz::check(index.dataOffset <= size, "the data starts past the end");
    for (const auto& [id, entry] : index.entries) {
        fuzz::check(uint64_t(index.dataOffset) + entry.offset + entry.size <= size, "an entry lies past the end");
        fuzz::check(uint32_t(std::strtoll(entry.name.c_str(), nullptr, 10)) == id, "an entry under another id");
        fuzz::check(entry.spriteId == id, "an entry's id differs from its key");
    }
    return 0;
}
