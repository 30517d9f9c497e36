// Static-data files: the schema's round trip, and monsters and bosses read
// the same creature message.

#include <cstddef>
#include <cstdint>

#include "game/assets/protobuf/staticdata.pb.h"
#include "schema_fuzz.h"

namespace staticdata = corvanth::protobuf::staticdata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    staticdata::Staticdata file;
    if (!fuzz::parseSchema(data, size, file))
        return 0;
    // A creature copied into the other list writes the same bytes there.
    for (const auto& monster : file.monsters()) {
        staticdata::Staticdata moved;
        *moved.add_bosses() = monster;
        staticdata::Staticdata back;
        fuzz::check(back.ParseFromString(moved.SerializeAsString()), "a boss entry does not parse");
        fuzz::check(back.bosses(0).SerializeAsString() == monster.SerializeAsString(), "a boss reads differently");
    }
    return 0;
}
