#pragma once

// The player's speech, held by Game (g_game.speech()): talking aloud, in a
// channel or to one player, and whether the player types. Each acts only
// while the session can act (Game::canPerformGameAction) and does nothing,
// silently, for an empty text.

#include <cstdint>
#include <string_view>

class Game;

namespace Crv {
enum MessageMode : uint8_t;
} // namespace Crv

class GameSpeech
{
public:
    explicit GameSpeech(Game& game) : m_game(game) {}

    void talk(std::string_view text);
    void talkChannel(Crv::MessageMode mode, uint16_t channelId, std::string_view text);
    void talkPrivate(Crv::MessageMode mode, std::string_view receiver, std::string_view text);
    // Tells the server whether the player types.
    void sendTyping(bool typing);

private:
    Game& m_game;
};
