// LoginHttp: the web login the login module starts; its outcome comes back
// as EnterGame.loginSuccess or EnterGame.loginFailed.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "net/login_http.h"

namespace api {

void bindLoginHttp()
{
    registerClass<LoginHttp>();
    bindStatic("LoginHttp", "create", [] { return std::make_shared<LoginHttp>(); });
    bindMethod<LoginHttp>("httpLogin", &LoginHttp::httpLogin);
}

} // namespace api
