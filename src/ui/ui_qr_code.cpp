#include "ui/ui_qr_code.h"

#include <memory>

#include "core/cvml/cvml_node.h"
#include "graphics/image.h"
#include "graphics/texture.h"

void UIQrCode::setCode(const std::string& code, int border)
{
    if (code.empty()) {
        setImageTexture(nullptr);
        m_code.clear();
        return;
    }
    m_code = code;
    // A text that cannot be encoded is logged by the encoder; the widget
    // then shows no code rather than a stale one.
    const ImagePtr image = Image::fromQRCode(code, border);
    setImageTexture(image ? std::make_shared<Texture>(image, false, false) : nullptr);
}

void UIQrCode::setCodeBorder(int border)
{
    m_codeBorder = border;
    setCode(m_code, border);
}

void UIQrCode::parseCustomStyle(const CVMLNodePtr& styleNode)
{
    for (const auto& node : styleNode->children()) {
        if (node->tag() == "code")
            setCode(node->value<std::string>(), m_codeBorder);
        else if (node->tag() == "code-border")
            setCodeBorder(node->value<int>());
    }
}
