#pragma once

#include <cstdint>

namespace Crv {

// The kind bytes of the feature windows' requests. The server numbers them
// and scripts pass them as plain integers, so the types name no values:
// they only keep a kind byte apart from the numbers sent beside it. The
// builders take the wider integers and decide what an unknown kind sends.

// What the forge does (client 0xBF); 0 and 1 carry the items and flags.
enum ForgeAction_t : uint8_t {};

// The page of a character's encyclopedia sheet (client 0xE5, server 0xDA).
enum EncyclopediaCharacterInfoType_t : uint8_t {};

// How an item is inspected by its id (client 0xCD): 1, 3 or 4.
enum InspectObjectTypes : uint8_t {};

// What a house auction request does (client 0xAD).
enum EncyclopediaHouseAuctionType_t : uint8_t {};

// What an edit of the VIP groups does (client 0xDF); unlike the kinds
// above, it names its values. Scripts pass the numbers as plain integers;
// any other byte sends nothing, and a number past a byte is refused as too
// wide for the type field.
enum GroupsEditInfoType_t : uint8_t {
    VipGroupAdd = 1,
    VipGroupRename = 2,
    VipGroupRemove = 3,
};

// The kind bytes of the server's client events (server 0x75), named no
// more than the request kinds above: what the event asks of the client,
// 1 to 13, and the kind of screenshot that event type 1 asks for.
enum ClientEventType_t : uint8_t {};
enum ClientEvent_t : uint8_t {};

} // namespace Crv
