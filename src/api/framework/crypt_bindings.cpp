// g_crypt: UUIDs, stored-text sealing, the protocol's RSA key and digests.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/crypto/crypt.h"

namespace api {

void bindCrypt()
{
    const std::string table = "g_crypt";
    Crypt* crypt = &g_crypt;
    registerSingleton(table);
    bindSingleton(table, "genUUID", &Crypt::genUUID, crypt);
    bindSingleton(table, "setMachineUUID", &Crypt::setMachineUUID, crypt);
    bindSingleton(table, "getMachineUUID", &Crypt::getMachineUUID, crypt);
    bindSingleton(table, "encrypt", &Crypt::encrypt, crypt);
    bindSingleton(table, "decrypt", &Crypt::decrypt, crypt);
    bindSingleton(table, "rsaSetPublicKey", &Crypt::rsaSetPublicKey, crypt);
    // rsaSetPrivateKey stays native: a client needs no private key, and one
    // set from scripts would be a key shipped in clear text with them.
    bindSingleton(table, "rsaGetSize", &Crypt::rsaGetSize, crypt);
    bindSingleton(table, "crc32", &Crypt::crc32, crypt);
    bindSingleton(table, "sha256", &Crypt::sha256, crypt);
}

} // namespace api
