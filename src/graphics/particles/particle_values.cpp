/*
 * Reads numbers, points and sizes from markup nodes and refuses those out of bounds. The readers
 * convert the node's value and pass it through checked, which returns it unchanged or throws
 * through outOfRange with the key, the raw value and the bounds.
 */
#include "graphics/particles/particle_values.h"

#include "core/cvml/cvml_node.h"
#include "core/stdext/exception.h"

namespace particlevalues {

namespace {

[[noreturn]] void outOfRange(const CVMLNodePtr& node, double lo, double hi)
{
    throw stdext::exception("value of '{}' ({}) is out of range [{}, {}]", node->tag(), node->rawValue(), lo, hi);
}

template<typename T>
T checked(const CVMLNodePtr& node, T value, T lo, T hi)
{
    // Written so that NaN fails too.
    if (!(value >= lo && value <= hi))
        outOfRange(node, double(lo), double(hi));
    return value;
}

} // namespace

float boundedFloat(const CVMLNodePtr& node, float lo, float hi)
{
    return checked(node, node->value<float>(), lo, hi);
}

float seconds(const CVMLNodePtr& node)
{
    return boundedFloat(node, -kMaxSeconds, kMaxSeconds);
}

float delay(const CVMLNodePtr& node)
{
    return boundedFloat(node, 0.0f, kMaxSeconds);
}

float magnitude(const CVMLNodePtr& node)
{
    return boundedFloat(node, -kMaxMagnitude, kMaxMagnitude);
}

float radians(const CVMLNodePtr& node)
{
    // The bound applies to the degrees, before the conversion; 180 comes out as about 3.1416.
    return magnitude(node) * kRadiansPerDegree;
}

int boundedInt(const CVMLNodePtr& node, int lo, int hi)
{
    return checked(node, node->value<int>(), lo, hi);
}

Point position(const CVMLNodePtr& node)
{
    const auto point = node->value<Point>();
    // Each coordinate is checked alone, but the error quotes the node's whole raw value.
    checked(node, point.x, -kMaxPosition, kMaxPosition);
    checked(node, point.y, -kMaxPosition, kMaxPosition);
    return point;
}

Size size(const CVMLNodePtr& node)
{
    const auto value = node->value<Size>();
    // A side of 0 is accepted, a negative one is not.
    checked(node, value.width(), 0, kMaxSizeSide);
    checked(node, value.height(), 0, kMaxSizeSide);
    return value;
}

} // namespace particlevalues
