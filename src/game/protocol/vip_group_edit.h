#pragma once

#include <cstdint>

namespace Crv {

// What an edit of the VIP groups does (client 0xDF). Scripts pass the
// numbers as plain integers; any other byte sends nothing, and a number
// past a byte is refused as too wide for the type field.
enum GroupsEditInfoType_t : uint8_t {
    VipGroupAdd = 1,
    VipGroupRename = 2,
    VipGroupRemove = 3,
};

} // namespace Crv
