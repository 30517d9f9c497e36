#pragma once

// The translation between the client's message modes and the server's mode
// byte, which changed numbering between protocol versions. The table holds
// one protocol version's numbering at a time; the session rebuilds it
// whenever the protocol version changes.

#include <cstdint>

#include "game/protocol/chat/message_mode.h"

namespace Proto {

// Empties the table and fills it with the numbering of the version; below
// 740 it stays empty and every translation fails.
void buildMessageModesMap(int version);

// The server byte of a client mode; -1 for a mode above the last one or one
// the current numbering lacks (a caller writing a byte writes 255).
int translateMessageModeToServer(Crv::MessageMode mode);

// The same for the numbering of any version, leaving the table as it is: for
// writers of another version's messages while a session reads its own.
int messageModeToServerFor(int version, Crv::MessageMode mode);

// The client mode of a server byte; MessageInvalid when none has it. The old
// numberings give both private modes one byte, which reads as
// MessagePrivateFrom, and both gamemaster private modes another, which reads
// as MessageGamemasterPrivateTo.
Crv::MessageMode translateMessageModeFromServer(uint8_t mode);

} // namespace Proto
