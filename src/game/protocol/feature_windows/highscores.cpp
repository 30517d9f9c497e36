// The highscore page: the worlds and vocations to choose from and one page of
// ranked entries. The whole message is read into lists before the session
// hands them to the scripts, so a message cut short raises nothing.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"

namespace {

constexpr int kHighscoreTailBytes = 3;

} // namespace

void gameprotocol::parseHighscores(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // A page the server could not make carries nothing more.
    if (msg->getU8() != 0)
        return;
    msg->getU8();
    const std::string firstText = msg->getString();
    const std::string secondText = msg->getString();
    const uint8_t firstByte = msg->getU8();
    const uint8_t secondByte = msg->getU8();

    // The count includes a leading world, which is there even for a count
    // of 0 and is not kept.
    const uint8_t worldCount = msg->getU8();
    msg->getU32();
    msg->getString();
    std::vector<servernews::HighscoreWorld> worlds(worldCount > 1 ? worldCount - 1 : 0);
    for (auto& [id, name] : worlds) {
        id = msg->getU32();
        name = msg->getString();
    }

    msg->getU32();
    std::vector<servernews::HighscoreVocation> vocations(msg->getU8());
    for (auto& [id, name] : vocations) {
        id = msg->getU8();
        name = msg->getString();
    }

    msg->getU8();
    const uint16_t firstPage = msg->getU16();
    const uint16_t secondPage = msg->getU16();
    std::vector<servernews::HighscoreEntry> entries(msg->getU8());
    for (auto& [rank, name, title, vocation, world, level, self, points] : entries) {
        rank = msg->getU32();
        name = msg->getString();
        title = msg->getString();
        vocation = msg->getU8();
        world = msg->getString();
        level = msg->getU16();
        self = msg->getU8();
        points = msg->getU64();
    }
    worldreading::skipField(*msg, kHighscoreTailBytes);
    const uint32_t trailing = msg->getU32();
    servernews::processHighscore(firstText, secondText, firstByte, secondByte, worlds, vocations, firstPage, secondPage,
                                 entries, trailing);
}
