// Class UIItem: the widget that shows an item with its count, time and charges.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/ui/ui_item.h"

namespace api {

// Registers the script class UIItem on top of UIWidget. A script makes a widget with create, then
// fills it either from an id, count and subtype or with a whole item, and empties it with
// clearItem. The show and display settings have setters only, while the id, count, subtype,
// virtual flag, visibility and flip direction can also be read.
void bindUIItem()
{
    using W = UIItem;
    registerClass<UIItem, UIWidget>();
    bindStatic("UIItem", "create", [] { return std::make_shared<UIItem>(); });
    bindMethod<W>("setItemId", &W::setItemId);
    bindMethod<W>("setItemCount", &W::setItemCount);
    bindMethod<W>("setItemSubType", &W::setItemSubType);
    bindMethod<W>("setItemVisible", &W::setItemVisible);
    bindMethod<W>("setItem", &W::setItem);
    bindMethod<W>("setVirtual", &W::setVirtual);
    bindMethod<W>("setShowCount", &W::setShowCount);
    bindMethod<W>("setShowDuration", &W::setShowDuration);
    bindMethod<W>("setShowCharges", &W::setShowCharges);
    bindMethod<W>("setDisplayCount", &W::setDisplayCount);
    bindMethod<W>("clearItem", &W::clearItem);
    bindMethod<W>("getItemId", &W::getItemId);
    bindMethod<W>("getItemCount", &W::getItemCount);
    bindMethod<W>("getItemSubType", &W::getItemSubType);
    // A third reading beside getItemCount and getItemSubType; the choice between the two is left
    // to UIItem, not made here.
    bindMethod<W>("getItemCountOrSubType", &W::getItemCountOrSubType);
    bindMethod<W>("getItem", &W::getItem);
    bindMethod<W>("isVirtual", &W::isVirtual);
    bindMethod<W>("isItemVisible", &W::isItemVisible);
    bindMethod<W>("setFlipDirection", &W::setFlipDirection);
    bindMethod<W>("getFlipDirection", &W::getFlipDirection);
}

} // namespace api
