#pragma once

#include <string>

#include "ui/ui_widget.h"

// A widget that shows a text as a QR code: the code becomes the widget's
// image, one pixel a module, and a widget without a size takes the image's.
class UIQrCode : public UIWidget
{
public:
    // An empty text clears the image and the code. The border (in modules)
    // is used for this image only; setCodeBorder stores one.
    void setCode(const std::string& code, int border);
    const std::string& getCode() const { return m_code; }
    void setCodeBorder(int border);
    int getCodeBorder() const { return m_codeBorder; }

    void parseCustomStyle(const CVMLNodePtr& styleNode) override;

private:
    std::string m_code;
    int m_codeBorder = 1;
};

using UIQrCodePtr = std::shared_ptr<UIQrCode>;
