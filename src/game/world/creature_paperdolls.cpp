// The paper dolls a creature wears: attaching them in priority order,
// detaching them with their events, and drawing them with the outfit.

#include <algorithm>
#include <memory>

#include "core/app/event_dispatcher.h"
#include "game/world/creature.h"
#include "game/world/paperdoll.h"
#include "script/lua_object_templates.h"

namespace {

// The handlers may have changed the list: the paper doll goes by itself,
// once however often it is worn.
void eraseFirst(std::vector<PaperdollPtr>& list, const PaperdollPtr& paperdoll)
{
    if (const auto found = std::find(list.begin(), list.end(), paperdoll); found != list.end())
        list.erase(found);
}

} // namespace

void Creature::attachPaperdoll(const PaperdollPtr& paperdoll)
{
    if (!paperdoll)
        return;
    // m_patternX holds the drawn direction that setDirection left there, so a newcomer faces the
    // same way as the dolls already worn, even on a diagonal.
    paperdoll->setDirection(Crv::Direction(m_patternX));
    // Equal priorities keep the order they came in.
    const auto before = std::find_if(m_paperdolls.begin(), m_paperdolls.end(), [&](const PaperdollPtr& worn) {
        // Strictly greater, so the insertion point lies behind equals: a 2 added to 1, 2, 2, 3
        // lands just before the 3. The drawing methods walk the list in this order, lowest
        // priority first.
        return worn->getPriority() > paperdoll->getPriority();
    });
    m_paperdolls.insert(before, paperdoll);
    // onAttach runs later from the dispatcher, when the list is already complete. The event keeps
    // the doll alive but not the creature; if that has ended, no handler is called.
    g_dispatcher.addEvent([paperdoll, weakSelf = std::weak_ptr(static_self_cast<Creature>())] {
        if (const CreaturePtr self = weakSelf.lock())
            paperdoll->callLuaField("onAttach", self);
    });
}

// Runs at once, unlike onAttach, and the callers invoke it before they erase: the handler still
// finds the doll among those worn.
void Creature::onDetachPaperdoll(const PaperdollPtr& paperdoll)
{
    paperdoll->callLuaField("onDetach", static_self_cast<Creature>());
}

bool Creature::detachPaperdollById(uint16_t id)
{
    // Held by value, so the doll outlives whatever the handler does to the list.
    const PaperdollPtr paperdoll = getPaperdollById(id);
    if (!paperdoll)
        return false;
    onDetachPaperdoll(paperdoll);
    eraseFirst(m_paperdolls, paperdoll);
    return true;
}

bool Creature::detachPaperdollByPriority(uint8_t priority)
{
    // Collected first, because a handler that attaches or detaches would invalidate iterators into
    // m_paperdolls. A doll worn twice is collected twice, so it gets two events and two removals.
    std::vector<PaperdollPtr> leaving;
    std::copy_if(m_paperdolls.begin(), m_paperdolls.end(), std::back_inserter(leaving),
                 [&](const PaperdollPtr& worn) { return worn->getPriority() == priority; });
    for (const PaperdollPtr& paperdoll : leaving) {
        onDetachPaperdoll(paperdoll);
        eraseFirst(m_paperdolls, paperdoll);
    }
    return !leaving.empty();
}

void Creature::clearPaperdolls()
{
    // Those the handlers attach meanwhile were told nothing and stay.
    const std::vector<PaperdollPtr> leaving = m_paperdolls;
    for (const PaperdollPtr& paperdoll : leaving)
        onDetachPaperdoll(paperdoll);
    // Matches by pointer and drops every occurrence, so a doll that was leaving goes even if a
    // handler attached it again. One that a handler already detached is simply not found.
    std::erase_if(m_paperdolls, [&](const PaperdollPtr& worn) {
        return std::find(leaving.begin(), leaving.end(), worn) != leaving.end();
    });
}

bool Creature::hasPaperdoll(uint16_t id) const
{
    return getPaperdollById(id) != nullptr;
}

// When several dolls share an id, the first in the list wins, which is the one of lowest priority.
PaperdollPtr Creature::getPaperdollById(uint16_t id) const
{
    const auto found = std::find_if(m_paperdolls.begin(), m_paperdolls.end(),
                                    [&](const PaperdollPtr& worn) { return worn->getId() == id; });
    return found != m_paperdolls.end() ? *found : nullptr;
}

void Creature::setPaperdollsDirection(Crv::Direction direction)
{
    // A doll without a thing type keeps its former direction.
    for (const PaperdollPtr& paperdoll : m_paperdolls) {
        if (paperdoll->getThingType())
            paperdoll->setDirection(direction);
    }
}

void Creature::drawPaperdolls(const Point& dest, int phase, bool overOutfit, const Color& color)
{
    // Asked once, so all dolls of this pass are drawn for the same state. overOutfit goes to each
    // doll unchanged; no selection happens here.
    const bool mounted = isMounted();
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        paperdoll->draw(dest, phase, mounted, overOutfit, true, color, nullptr);
}

void Creature::drawPaperdollLights(const Point& dest, LightView* lightView)
{
    const bool mounted = isMounted();
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        paperdoll->drawLight(dest, mounted, lightView);
}
