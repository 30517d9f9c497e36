#pragma once

#include <memory>

#include "game/world/thing.h"

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

// A magic effect playing on a square. Its animation and life time join it
// with the effect operations.
class Effect : public Thing
{
public:
    void setId(uint32_t id) override { m_id = uint16_t(id); }
    bool isEffect() const override { return true; }
    ThingType* getThingType() const override;

    // Makes this effect start after an earlier one on the same square; false
    // when it would start too soon and should not be shown. Until effects
    // keep their own timing every effect is accepted.
    bool waitFor(const EffectPtr& /*earlier*/) { return true; }
};
