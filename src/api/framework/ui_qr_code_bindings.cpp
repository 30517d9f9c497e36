// Class UIQrCode: a widget that shows a text as a QR code.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_qr_code.h"

namespace api {

void bindUIQrCode()
{
    using W = UIQrCode;
    registerClass<UIQrCode, UIWidget>();
    bindStatic("UIQrCode", "create", [] { return std::make_shared<UIQrCode>(); });
    bindMethod<W>("getCode", &W::getCode);
    bindMethod<W>("getCodeBorder", &W::getCodeBorder);
    bindMethod<W>("setCode", &W::setCode);
    bindMethod<W>("setCodeBorder", &W::setCodeBorder);
}

} // namespace api
