// Config: one settings document.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/cvml/cvml_node.h"
#include "core/settings/config.h"

namespace api {

void bindConfig()
{
    // No parent is named, so registerClass takes LuaObject. The table's name comes from the
    // demangled type, not from a string given here.
    registerClass<Config>();
    // Methods of a class take no instance pointer, unlike those of g_configs: a script calls them
    // with a colon, and the object before the colon is the document worked on.
    bindMethod<Config>("save", &Config::save);
    bindMethod<Config>("saveAsync", &Config::saveAsync);
    bindMethod<Config>("waitForSave", &Config::waitForSave);
    bindMethod<Config>("setValue", &Config::setValue);
    bindMethod<Config>("setList", &Config::setList);
    bindMethod<Config>("getValue", &Config::getValue);
    bindMethod<Config>("getList", &Config::getList);
    bindMethod<Config>("exists", &Config::exists);
    bindMethod<Config>("remove", &Config::remove);
    bindMethod<Config>("setNode", &Config::setNode);
    bindMethod<Config>("getNode", &Config::getNode);
    bindMethod<Config>("getNodeSize", &Config::getNodeSize);
    bindMethod<Config>("getOrCreateNode", &Config::getOrCreateNode);
    bindMethod<Config>("mergeNode", &Config::mergeNode);
    bindMethod<Config>("getFileName", &Config::getFileName);
    bindMethod<Config>("clear", &Config::clear);
}

} // namespace api
