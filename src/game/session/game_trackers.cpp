// The party analyser's rate bound: the scripts hear of it at most once a
// second however often the server sends it, and the newest update held back
// within a second is raised when that second is over, so the last one is
// never lost.

#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/session/game_value_casts.h"
#include "game/session/tracker_records.h"

using gamesession::cancelEvent;
using gamesession::raise;

namespace {

constexpr int64_t kPartyAnalyzerWindowMillis = 1000;

} // namespace

void Game::processPartyAnalyzer(const PartyAnalyzerUpdate& update)
{
    const int64_t now = g_clock.millis();
    const int64_t sinceLast = now - m_lastPartyAnalyzerMillis;
    // A held update is older than this one, which supersedes it.
    cancelEvent(m_partyAnalyzerEvent);
    if (sinceLast >= kPartyAnalyzerWindowMillis) {
        m_lastPartyAnalyzerMillis = now;
        raisePartyAnalyzer(update);
        return;
    }
    m_partyAnalyzerEvent = g_dispatcher.scheduleEvent([this, held = update] { raisePartyAnalyzer(held); },
                                                      int(kPartyAnalyzerWindowMillis - sinceLast));
}

void Game::raisePartyAnalyzer(const PartyAnalyzerUpdate& update)
{
    raise("onPartyAnalyzer", update.firstValue, update.secondValue, update.thirdValue, update.members, update.names);
}
