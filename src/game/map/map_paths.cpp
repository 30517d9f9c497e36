// Routes over the map's tiles: the search run at once and the same search
// run in time slices on the logic thread.

#include <memory>

#include "core/app/event.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/tile_path_search.h"

namespace {

// Slices of a deferred search are at least this far apart.
constexpr int kSliceDelayMillis = 1;

struct DeferredSearch
{
    std::shared_ptr<TilePathSearch> search;
    EventPtr handle;
    Map::PathCallback callback;
};

void scheduleSlice(DeferredSearch deferred)
{
    g_dispatcher.scheduleEvent(
        [deferred = std::move(deferred)]() mutable {
            if (deferred.handle->isCanceled())
                return;
            if (!deferred.search->run(true)) {
                scheduleSlice(std::move(deferred));
                return;
            }
            deferred.handle->execute();
            if (deferred.callback)
                deferred.callback(deferred.search->getDirections(), deferred.search->getStatus());
        },
        kSliceDelayMillis);
}

} // namespace

std::tuple<std::vector<Crv::Direction>, Crv::PathFindResult> Map::findPath(const Position& start, const Position& goal,
                                                                           int maxComplexity, int flags)
{
    TilePathSearch search(*this, start, goal, maxComplexity, flags);
    search.run(false);
    return {search.getDirections(), search.getStatus()};
}

EventPtr Map::findPathDeferred(const Position& start, const Position& goal, int maxComplexity, int flags,
                               PathCallback callback)
{
    auto handle = std::make_shared<Event>([] {}, "Event");
    scheduleSlice(
        {std::make_shared<TilePathSearch>(*this, start, goal, maxComplexity, flags), handle, std::move(callback)});
    return handle;
}
