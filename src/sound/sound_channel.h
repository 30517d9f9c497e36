#pragma once

#include <memory>

#include "core/app/lua_object.h"

// A numbered playback lane of the engine: one sound at a time and a shuffled
// playlist. Its playback comes with the playback requests; until then the
// engine only keeps and ticks its channels.
class SoundChannel : public LuaObject
{
public:
    explicit SoundChannel(int id) : m_id(id) {}

    // Starts the next playlist entry once the current sound has ended.
    void update() {}
    // Empties the playlist and ends the channel's sounds (over fadeTime).
    void stop(float /*fadeTime*/) {}

    int getId() const { return m_id; }

private:
    int m_id;
};

using SoundChannelPtr = std::shared_ptr<SoundChannel>;
