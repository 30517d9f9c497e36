// Markup patches of loaded thing types: opacity, a custom image and the
// full-ground flag, per category and client id.

#include <limits>
#include <optional>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/exception.h"
#include "game/assets/thing_type_manager.h"

namespace {

// Tags are matched exactly and in lower case; for another tag the caller gets no value and stops
// the load.
std::optional<ThingCategory> categoryOfTag(const std::string& tag)
{
    if (tag == "items")
        return ThingCategoryItem;
    if (tag == "creatures")
        return ThingCategoryCreature;
    if (tag == "effects")
        return ThingCategoryEffect;
    if (tag == "missiles")
        return ThingCategoryMissile;
    return std::nullopt;
}

// The whole tag must be a 16-bit decimal number.
uint16_t idOfTag(const std::string& tag)
{
    // At most five digits keeps the number within what stoul can hold. "00100" is accepted as 100,
    // while "70000" passes here and fails the 16-bit check below.
    if (tag.empty() || tag.size() > 5 || tag.find_first_not_of("0123456789") != std::string::npos)
        throw stdext::cast_exception();
    const unsigned long id = std::stoul(tag);
    if (id > std::numeric_limits<uint16_t>::max())
        throw stdext::cast_exception();
    return uint16_t(id);
}

} // namespace

// Only the tags present change the type, and unknown tags are ignored. Textures already built are
// not rebuilt, so a new opacity or image takes effect only for phases loaded later.
void ThingType::unserializeCvml(const std::shared_ptr<CVMLNode>& node)
{
    for (const auto& child : node->children()) {
        if (child->tag() == "opacity")
            m_opacity = child->value<float>();
        else if (child->tag() == "image")
            m_customImage = child->value<std::string>();
        else if (child->tag() == "full-ground")
            setAttr(ThingAttrFullGround, child->value<bool>());
    }
}

bool ThingTypeManager::loadCvml(std::string file)
{
    try {
        file = ResourceManager::guessFilePath(file, "cvml");
        const CVMLDocumentPtr document = CVMLDocument::parse(file);
        for (const auto& categoryNode : document->children()) {
            const auto category = categoryOfTag(categoryNode->tag());
            if (!category)
                throw CVMLException(categoryNode, "not a valid thing category");
            for (const auto& entry : categoryNode->children()) {
                const uint16_t id = idOfTag(entry->tag());
                const ThingTypePtr& type = getThingType(id, *category);
                // A gap in the table holds the one shared null type. Patching it would change
                // every gap at once, so it ends the load instead.
                if (!type || type->isNull())
                    throw CVMLException(entry, "thing not found");
                type->unserializeCvml(entry);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // The guessed path was assigned to the parameter, so the message names the file that was
        // actually tried.
        g_logger.error("Failed to read dat cvml '{}': {}", file, e.what());
        return false;
    }
}
