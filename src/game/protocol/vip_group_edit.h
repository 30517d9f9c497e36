#pragma once

#include <cstdint>

namespace Crv {

// What an edit of the VIP groups does (client 0xDF). Scripts pass the
// numbers as plain integers; any other value sends nothing.
enum GroupsEditInfoType_t : uint8_t {
    VipGroupAdd = 1,
    VipGroupRename = 2,
    VipGroupRemove = 3,
};

} // namespace Crv
