// Class AttachableObject: the base of things and tiles. Its names come with
// the attachment operations.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/world/attachable_object.h"

namespace api {

void bindAttachableObject()
{
    registerClass<AttachableObject>();
}

} // namespace api
