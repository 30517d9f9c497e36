// The player's speech: talking aloud, in a channel or to one player, and
// telling the server whether the player types.

#include "game/session/game_speech.h"

#include <string_view>

#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"

namespace {

// Only an empty text counts as not given: nothing is trimmed here, so a text of blanks passes.
bool isGivenText(std::string_view text)
{
    return !text.empty();
}

} // namespace

void GameSpeech::talk(std::string_view text)
{
    if (!m_game.canPerformGameAction() || !isGivenText(text))
        return;
    // Plain talk names neither a channel nor a player, so it sends channel id 0 and an empty
    // receiver.
    gameprotocol::sendTalk(*m_game.getProtocolGame(), Crv::MessageSay, 0, {}, text);
}

void GameSpeech::talkChannel(Crv::MessageMode mode, uint16_t channelId, std::string_view text)
{
    if (!m_game.canPerformGameAction() || !isGivenText(text))
        return;
    gameprotocol::sendTalk(*m_game.getProtocolGame(), mode, channelId, {}, text);
}

void GameSpeech::talkPrivate(Crv::MessageMode mode, std::string_view receiver, std::string_view text)
{
    // The receiver is checked like the text, so a message without a name is dropped here and never
    // sent with an empty one.
    if (!m_game.canPerformGameAction() || !isGivenText(receiver) || !isGivenText(text))
        return;
    gameprotocol::sendTalk(*m_game.getProtocolGame(), mode, 0, receiver, text);
}

void GameSpeech::sendTyping(bool typing)
{
    // There is no text to check, so only the session decides; false is sent just like true.
    if (!m_game.canPerformGameAction())
        return;
    gameprotocol::sendTyping(*m_game.getProtocolGame(), typing);
}
