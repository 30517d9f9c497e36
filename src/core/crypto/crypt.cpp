/*
 * Seals texts under a secret key kept in a file, and also does RSA on raw blocks, digests, base64
 * and UUIDs. To encrypt, secretKey takes the key from memory, from the file or from a newly
 * created file; seal applies AES-256-GCM and base64 makes the result printable. Decrypting
 * reverses this and falls back to an older masked form, whose key getCryptKey derives from the
 * machine UUID and facts about the machine, so setMachineUUID has to run before such texts can
 * open. RSA calls share m_rsa; m_keyMutex guards the secret key and its path.
 */
#include "core/crypto/crypt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/base/posix_file.h"
#include "core/base/scope_guard.h"
#include "core/crypto/openssl_handles.h"
#include "core/crypto/rsa_public_key_text.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/random.h"
#include "core/stdext/string.h"

namespace {

// Namespace of the machine UUID's own envelope. Changing it makes every stored
// machine UUID unreadable.
constexpr Crypt::Uuid kDefaultNamespace = {0x6b, 0x1f, 0xd2, 0x93, 0x4e, 0x07, 0x4c, 0x58,
                                           0xa1, 0x3d, 0x90, 0xe2, 0x75, 0xc8, 0x0b, 0x36};

// Sealed texts: marker, nonce, ciphertext, tag. The marker is authenticated too.
constexpr uint8_t kSealMarker = 0x02;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kSecretKeySize = 32;
// 1 + 12 + 16 = 29 bytes, which is also the length of a sealed empty text.
constexpr size_t kSealOverhead = 1 + kNonceSize + kTagSize;
constexpr const char* kDefaultKeyFileName = "secret.key";

const uint8_t* bytesOf(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Digest of the concatenated parts, or nothing if any OpenSSL step fails.
std::optional<std::vector<uint8_t>> digest(const EVP_MD* md, std::initializer_list<std::string_view> parts)
{
    OsslPtr<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        return std::nullopt;
    // The parts run into one digest with nothing between them, so {"ab", "c"} and {"abc"} give the
    // same result.
    for (const std::string_view part : parts) {
        if (EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1)
            return std::nullopt;
    }
    // Room for the longest digest OpenSSL makes, cut afterwards to the real length: 32 bytes for
    // SHA-256, 20 for SHA-1.
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Strictly decimal: BN_dec2bn alone would take a sign and stop at the first non-digit.
BnPtr parseDecimal(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), stdext::is_digit))
        return nullptr;
    BIGNUM* bn = nullptr;
    // The return value is the number of characters used, 0 on failure, so a mismatch means the
    // text was not taken whole. A number may have been allocated by then and is wiped and freed.
    if (BN_dec2bn(&bn, text.c_str()) != int(text.size())) {
        BN_clear_free(bn);
        return nullptr;
    }
    return BnPtr(bn);
}

// The CRT parts OpenSSL wants alongside the primes (d mod p-1, d mod q-1,
// q^-1 mod p). Nothing if the primes do not belong to this modulus.
std::optional<std::array<BnPtr, 3>> crtParts(const BIGNUM* n, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q)
{
    OsslPtr<BN_CTX> ctx(BN_CTX_new());
    BnPtr product(BN_new()), pm1(BN_new()), qm1(BN_new());
    std::array<BnPtr, 3> parts = {BnPtr(BN_new()), BnPtr(BN_new()), BnPtr(BN_new())};
    if (!ctx || !product || !pm1 || !qm1 || !parts[0] || !parts[1] || !parts[2])
        return std::nullopt;
    // n must be exactly p * q; otherwise the values below would describe another key and give
    // wrong results.
    if (!BN_mul(product.get(), p, q, ctx.get()) || BN_cmp(product.get(), n) != 0)
        return std::nullopt;
    // With p = 11, q = 3 and d = 7 the parts are 7 mod 10 = 7, 7 mod 2 = 1, and 4, because 3 * 4 =
    // 12 leaves 1 modulo 11. The inverse does not exist when p and q are equal, and the call then
    // fails.
    if (!BN_sub(pm1.get(), p, BN_value_one()) || !BN_sub(qm1.get(), q, BN_value_one()) ||
        !BN_mod(parts[0].get(), d, pm1.get(), ctx.get()) || !BN_mod(parts[1].get(), d, qm1.get(), ctx.get()) ||
        !BN_mod_inverse(parts[2].get(), q, p, ctx.get()))
        return std::nullopt;
    return parts;
}

// Makes a public key when d is null and a key pair otherwise. The numbers stay the caller's: the
// finished key holds its own copies, so they may be moved or freed afterwards. Null means OpenSSL
// refused a step; mismatched primes alone do not cause that.
OsslPtr<EVP_PKEY> buildRsaKey(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q)
{
    OsslPtr<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e))
        return nullptr;
    // The builder refers to these until the parameters are made.
    std::optional<std::array<BnPtr, 3>> crt;
    if (d) {
        if (!OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d))
            return nullptr;
        // The primes only speed things up; without them d alone does the work.
        if (p && q) {
            crt = crtParts(n, d, p, q);
            if (!crt)
                g_logger.warning("RSA primes do not match the modulus; using the private exponent alone");
        }
    }
    // The primes, both exponents and the coefficient go in together or are all left out; a failed
    // push gives up the whole key.
    if (crt && (!OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p) ||
                !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q) ||
                !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, (*crt)[0].get()) ||
                !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, (*crt)[1].get()) ||
                !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, (*crt)[2].get())))
        return nullptr;
    OsslPtr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    OsslPtr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return OsslPtr<EVP_PKEY>(key);
}

// Gives -1 for a character outside the alphabet. That includes '=', which is how base64Decode
// rejects padding in the middle of a text.
int8_t base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return int8_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return int8_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return int8_t(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Repeats the key over the text: with an 8-byte key, byte 9 meets key byte 1. Applying it twice
// restores the text. An empty key leaves the text unchanged, and the early return also avoids a
// modulo by zero.
void xorWith(std::string& text, std::string_view key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char(text[i] ^ key[i % key.size()]);
}

// Takes apart an envelope of the older form: check, then text.
std::string openMasked(std::string bytes, std::string_view key)
{
    // Fewer than 4 bytes cannot hold the checksum.
    if (bytes.size() < 4)
        return {};
    xorWith(bytes, key);
    const auto* raw = bytesOf(bytes);
    // Least significant byte first, as _encrypt writes it: 78 56 34 12 reads as 0x12345678.
    // Building it by shifts gives the same number on any byte order.
    const uint32_t stored = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    std::string text = bytes.substr(4);
    // A wrong key shows up here as a mismatch. The empty result looks the same as a masked empty
    // text.
    if (stdext::computeChecksum({bytesOf(text), text.size()}) != stored)
        return {};
    return text;
}

// Fills one buffer in place. A 5-byte text gives 34 bytes: the marker at 0, the nonce at 1 to 12,
// the ciphertext at 13 to 17 and the tag at 18 to 33. The key must have kSecretKeySize bytes,
// since the cipher reads that many without being told a length.
std::optional<std::string> seal(std::string_view key, std::string_view text)
{
    std::string out(kSealOverhead + text.size(), '\0');
    auto* raw = reinterpret_cast<uint8_t*>(out.data());
    raw[0] = kSealMarker;
    uint8_t* nonce = raw + 1;
    uint8_t* cipherText = nonce + kNonceSize;
    uint8_t* tag = cipherText + text.size();
    // Each text needs a new nonce: GCM loses both secrecy and authentication when one repeats
    // under the same key. It travels in the clear because unseal needs it.
    if (RAND_bytes(nonce, int(kNonceSize)) != 1)
        return std::nullopt;

    OsslPtr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters. The cipher is chosen first, then the nonce length, then the key and nonce
    // that depend on both. The update without an output buffer feeds in the marker as
    // authenticated but unencrypted data and has to precede the text. The tag exists only after
    // the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, raw, 1) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipherText, &length, bytesOf(text), int(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(kTagSize), tag) != 1)
        return std::nullopt;
    return out;
}

// Nothing when the text was not sealed under this key or was altered.
std::optional<std::string> unseal(std::string_view key, std::string_view bytes)
{
    // The length check also keeps textSize below from wrapping around; exactly 29 bytes leaves a
    // text of 0.
    if (bytes.size() < kSealOverhead || uint8_t(bytes[0]) != kSealMarker)
        return std::nullopt;
    const uint8_t* raw = bytesOf(bytes);
    const uint8_t* nonce = raw + 1;
    const uint8_t* cipherText = nonce + kNonceSize;
    const size_t textSize = bytes.size() - kSealOverhead;
    // A copy, because the control call that sets the tag takes a pointer to writable memory.
    std::vector<uint8_t> tag(cipherText + textSize, cipherText + textSize + kTagSize);

    std::string text(textSize, '\0');
    auto* out = reinterpret_cast<uint8_t*>(text.data());
    OsslPtr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // Mirrors seal step by step, marker included. The tag must be set before the final call, which
    // compares it and fails on a mismatch.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, raw, 1) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &length, cipherText, int(textSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(kTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + length, &length) != 1) {
        // The update has already written plaintext before the tag is checked, so unverified bytes
        // are wiped here and not handed out.
        OPENSSL_cleanse(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

// Missing is kept apart from Failed because secretKey may create a key only when there is no file.
// A file that is damaged or has the wrong mode is left as it is.
enum class KeyRead { Ok, Missing, Failed };

// Sets key only when the result is Ok. The other results leave the caller's string unchanged.
KeyRead readKeyFile(const std::string& path, std::string& key)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const posix::FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT)
            return KeyRead::Missing;
        g_logger.error("Unable to open the key file '{}': {}", path, std::strerror(errno));
        return KeyRead::Failed;
    }
    struct stat info
    {
    };
    KeyRead result = KeyRead::Failed;
    // Asks about the opened descriptor, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (fstat(file.get(), &info) != 0) {
        g_logger.error("Unable to read the key file '{}': {}", path, std::strerror(errno));
    } else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        // Someone else may have read it: refuse rather than trust it.
        g_logger.error("The key file '{}' must be a regular file of this user with mode 0600", path);
    } else if (size_t(info.st_size) != kSecretKeySize) {
        g_logger.error("The key file '{}' is damaged", path);
    } else {
        std::string buffer(kSecretKeySize, '\0');
        size_t done = 0;
        // One read may return fewer bytes than asked for, so the loop continues from where it
        // stopped. An interrupted call is repeated; an error or an early end of file leaves done
        // short and the read counts as failed.
        while (done < buffer.size()) {
            const ssize_t got = read(file.get(), buffer.data() + done, buffer.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        if (done == buffer.size()) {
            key = std::move(buffer);
            result = KeyRead::Ok;
        } else {
            OPENSSL_cleanse(buffer.data(), buffer.size());
            g_logger.error("Unable to read the key file '{}'", path);
        }
    }
    return result;
}

// Writes a fresh key beside the final name (the owner's alone from the start)
// and links it into place, so no reader ever sees a partial file and two
// processes racing agree on the one that landed first.
KeyRead createKeyFile(const std::string& path, std::string& key)
{
    std::string fresh(kSecretKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<uint8_t*>(fresh.data()), int(fresh.size())) != 1) {
        g_logger.error("Unable to generate a secret key");
        return KeyRead::Failed;
    }
    // Wipes the local copy on every way out from here, which is why key gets a copy below and
    // fresh is not moved from.
    const ScopeGuard forgetFresh([&fresh] { OPENSSL_cleanse(fresh.data(), fresh.size()); });
    posix::FileWriteStep failedStep{};
    const auto error = posix::writeFileAtomically(path, fresh, {.ownerOnly = true, .createOnly = true}, &failedStep);
    if (!error) {
        key = fresh;
        return KeyRead::Ok;
    }
    // Another process put its key in place first. That key is read and used, since texts sealed
    // under this one could not be opened later.
    if (failedStep == posix::FileWriteStep::Publish && error == std::errc::file_exists)
        return readKeyFile(path, key);
    g_logger.error("Unable to create the key file '{}': {}", path, error.message());
    return KeyRead::Failed;
}

} // namespace

// The numbers are kept beside the finished key so that the public and private halves can arrive in
// either order and the key can be rebuilt from both. Whenever key is set, n and e are set too.
struct Crypt::RsaKey
{
    BnPtr n, e, d, p, q;
    OsslPtr<EVP_PKEY> key;
};

Crypt::Crypt() : m_rsa(std::make_unique<RsaKey>()) {}

Crypt::~Crypt()
{
    // Freeing a string does not erase it, so the key bytes are overwritten first.
    OPENSSL_cleanse(m_secretKey.data(), m_secretKey.size());
}

// Returns an empty string on success and the reason otherwise; a refusal leaves the previous key
// in use. With e empty, n is taken as a key text holding both numbers, which then come back
// through this method as decimals.
std::string Crypt::rsaSetPublicKey(const std::string& n, const std::string& e)
{
    if (e.empty()) {
        const RsaPublicKeyReading reading = readRsaPublicKeyText(n);
        if (!reading.key) {
            g_logger.error("RSA public key: {}", reading.refusal);
            return reading.refusal;
        }
        return rsaSetPublicKey(reading.key->modulus, reading.key->exponent);
    }
    BnPtr nb = parseDecimal(n);
    BnPtr eb = parseDecimal(e);
    if (!nb || !eb) {
        // The numbers themselves stay out of the log.
        const std::string refusal = fmt::format("the {} is not a decimal number", nb ? "exponent" : "modulus");
        g_logger.error("RSA public key: {}", refusal);
        return refusal;
    }
    // Private parts stored earlier by rsaSetPrivateKey join in here. While there are none the
    // pointers are null and the result is a public key.
    OsslPtr<EVP_PKEY> key = buildRsaKey(nb.get(), eb.get(), m_rsa->d.get(), m_rsa->p.get(), m_rsa->q.get());
    if (!key) {
        g_logger.error("RSA public key: OpenSSL refused the key");
        return "OpenSSL refused the key";
    }
    // Members change only after the new key has been built, so numbers and key stay in step.
    m_rsa->n = std::move(nb);
    m_rsa->e = std::move(eb);
    m_rsa->key = std::move(key);
    return {};
}

// All three numbers are parsed before anything is stored, so a bad one leaves the earlier private
// parts and key untouched.
void Crypt::rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d)
{
    BnPtr pb = parseDecimal(p);
    BnPtr qb = parseDecimal(q);
    BnPtr db = parseDecimal(d);
    if (!pb || !qb || !db) {
        g_logger.error("RSA private key: the {} is not a decimal number", !pb   ? "first prime"
                                                                          : !qb ? "second prime"
                                                                                : "private exponent");
        return;
    }
    // Without a modulus the parts wait for the public key.
    if (m_rsa->n) {
        // The public half is already there, so the key is rebuilt as a pair. If OpenSSL refuses,
        // the return below skips storing the new parts.
        OsslPtr<EVP_PKEY> key = buildRsaKey(m_rsa->n.get(), m_rsa->e.get(), db.get(), pb.get(), qb.get());
        if (!key) {
            g_logger.error("RSA private key: OpenSSL refused the key");
            return;
        }
        m_rsa->key = std::move(key);
    }
    m_rsa->p = std::move(pb);
    m_rsa->q = std::move(qb);
    m_rsa->d = std::move(db);
}

bool Crypt::rsaHasKey() const
{
    return m_rsa->key != nullptr;
}

// The modulus length in whole bytes, which is the block size rsaEncrypt and rsaDecrypt demand: 128
// for a 1024-bit modulus. 0 means that no key is set.
int32_t Crypt::rsaGetSize()
{
    if (!m_rsa->key) {
        g_logger.error("RSA key is not set");
        return 0;
    }
    return int32_t(BN_num_bytes(m_rsa->n.get()));
}

namespace {

// Works into a separate buffer and copies back only a complete result, so msg is unchanged on
// failure. The buffer may hold plaintext and is wiped either way.
bool rsaRaw(EVP_PKEY* key, bool encrypt, uint8_t* msg, int32_t size)
{
    OsslPtr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx)
        return false;
    const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    // Without padding the block is one big-endian number as long as the modulus. It must also be
    // smaller than the modulus, or OpenSSL refuses it.
    if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1)
        return false;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    size_t outSize = out.size();
    const int done = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &outSize, msg, size_t(size))
                             : EVP_PKEY_decrypt(ctx.get(), out.data(), &outSize, msg, size_t(size));
    const bool ok = done == 1 && outSize == size_t(size);
    if (ok)
        std::copy(out.begin(), out.end(), msg);
    OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

} // namespace

bool Crypt::rsaEncrypt(uint8_t* msg, int32_t size)
{
    if (!m_rsa->key) {
        g_logger.error("RSA encrypt: no key is set");
        return false;
    }
    // Needs exactly one block: with a 128-byte modulus, a size of 127 or 129 is refused. Filling
    // up shorter data is the caller's task.
    if (!msg || size != int32_t(BN_num_bytes(m_rsa->n.get())))
        return false;
    return rsaRaw(m_rsa->key.get(), true, msg, size);
}

bool Crypt::rsaDecrypt(uint8_t* msg, int32_t size)
{
    // A key may be set with the public half alone, so d is tested as well.
    if (!m_rsa->key || !m_rsa->d) {
        g_logger.error("RSA decrypt: no private key is set");
        return false;
    }
    if (!msg || size != int32_t(BN_num_bytes(m_rsa->n.get())))
        return false;
    return rsaRaw(m_rsa->key.get(), false, msg, size);
}

std::string Crypt::crc32(const std::string& text, bool upperCase)
{
    // Called without data, zlib returns its starting value; an empty text keeps it, as the loop
    // does not run.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib counts in 32 bits: feed huge texts in pieces.
    constexpr size_t kChunk = 1u << 30;
    // Each piece continues from the checksum of the one before, so the result equals that of a
    // single pass.
    for (size_t offset = 0; offset < text.size(); offset += kChunk) {
        const size_t length = std::min(kChunk, text.size() - offset);
        crc = ::crc32(crc, bytesOf(text) + offset, uInt(length));
    }
    std::string hex = stdext::dec_to_hex(uint32_t(crc));
    if (upperCase)
        stdext::toupper(hex);
    else
        stdext::tolower(hex);
    return hex;
}

// Gives 64 lowercase digits, high half of each byte first (0xa7 becomes "a7"), or an empty string
// if the digest fails.
std::string Crypt::sha256(const std::string& text)
{
    const auto hash = digest(EVP_sha256(), {text});
    if (!hash)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(hash->size() * 2);
    for (const uint8_t byte : *hash) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

std::string Crypt::base64Encode(const std::string& text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* in = bytesOf(text);
    std::string out;
    // Every started group of 3 bytes takes 4 symbols: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes from the top: "Man" is 0x4d616e,
        // giving 19, 22, 5 and 46, which is "TWFu".
        const uint32_t block = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += kAlphabet[block >> 18 & 63];
        out += kAlphabet[block >> 12 & 63];
        out += kAlphabet[block >> 6 & 63];
        out += kAlphabet[block & 63];
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits and '=' fills the group. "M" alone is 0x4d0000, indexes
        // 19 and 16, so "TQ=="; two bytes give three symbols and one '='.
        const uint32_t block = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        out += kAlphabet[block >> 18 & 63];
        out += kAlphabet[block >> 12 & 63];
        out += rest == 2 ? kAlphabet[block >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict: a length that is no multiple of 4, or a character outside the alphabet, blanks and line
// breaks included, gives an empty result. Callers cannot tell that from an empty input.
std::string Crypt::base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return {};
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is allowed only as the last one or two symbols of the input.
        const size_t padding = !last ? 0 : text[i + 3] != '=' ? 0 : text[i + 2] != '=' ? 1 : 2;
        uint32_t block = 0;
        for (size_t k = 0; k < 4 - padding; ++k) {
            const int8_t value = base64Value(text[i + k]);
            if (value < 0)
                return {};
            block = block << 6 | uint32_t(value);
        }
        // Moves a short group up to where a full one would sit. For "TQ==" the two symbols make
        // 0x4d0, shifted by 12 to 0x4d0000, whose top byte is "M".
        block <<= 6 * padding;
        out += char(block >> 16);
        if (padding < 2)
            out += char(block >> 8 & 0xff);
        if (padding < 1)
            out += char(block & 0xff);
    }
    return out;
}

// The same call with the same key masks and unmasks.
void Crypt::xorCrypt(std::string& text, const std::string& key)
{
    xorWith(text, key);
}

Crypt::Uuid Crypt::randomUUID()
{
    Uuid uuid;
    std::uniform_int_distribution<uint32_t> distribution;
    auto& generator = stdext::random_gen();
    // Four draws of 32 bits fill the 16 bytes, each split from its low byte up.
    for (size_t i = 0; i < uuid.size(); i += 4) {
        const uint32_t value = distribution(generator);
        for (size_t k = 0; k < 4; ++k)
            uuid[i + k] = uint8_t(value >> (8 * k));
    }
    // Sets the version to 4 and the variant bits to 10, keeping the rest: byte 6 turns from 0xab
    // into 0x4b, byte 8 from 0xff into 0xbf.
    uuid[6] = uint8_t((uuid[6] & 0x0f) | 0x40);
    uuid[8] = uint8_t((uuid[8] & 0x3f) | 0x80);
    return uuid;
}

// The same namespace and name give the same UUID, which getCryptKey relies on to find its key
// again. If the digest fails, the result is all zeros.
Crypt::Uuid Crypt::nameUUID(const Uuid& nameSpace, std::string_view name)
{
    const std::string_view ns(reinterpret_cast<const char*>(nameSpace.data()), nameSpace.size());
    const auto hash = digest(EVP_sha1(), {ns, name});
    Uuid uuid{};
    if (!hash)
        return uuid;
    // SHA-1 gives 20 bytes, of which the first 16 are kept; the version then becomes 5, so 0xab
    // turns into 0x5b.
    std::copy_n(hash->begin(), uuid.size(), uuid.begin());
    uuid[6] = uint8_t((uuid[6] & 0x0f) | 0x50);
    uuid[8] = uint8_t((uuid[8] & 0x3f) | 0x80);
    return uuid;
}

std::string Crypt::uuidToString(const Uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < uuid.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[uuid[i] >> 4];
        text += kDigits[uuid[i] & 0xf];
    }
    return text;
}

// Takes either letter case, optional braces around the whole, and dashes at any place or none.
// What counts is exactly 32 hexadecimal digits.
std::optional<Crypt::Uuid> Crypt::parseUUID(std::string_view text)
{
    if (!text.empty() && text.front() == '{') {
        if (text.size() < 2 || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, text.size() - 2);
    }
    Uuid uuid{};
    size_t digits = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return std::nullopt;
        // A 33rd digit would write to uuid[16], past the end, so it is refused before the store.
        if (digits == 32)
            return std::nullopt;
        // Two digits share a byte, the first ending up in the high half: 'a' then '7' gives 0x0a,
        // then 0xa7.
        uuid[digits / 2] = uint8_t(uuid[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 32)
        return std::nullopt;
    return uuid;
}

std::string Crypt::genUUID()
{
    return uuidToString(randomUUID());
}

// An all-zero UUID stands for "not set yet", and the first call then draws one. It is masked under
// the default namespace, because a key derived from the UUID itself could not be rebuilt before
// the UUID is known.
std::string Crypt::getMachineUUID()
{
    if (m_machineUUID == Uuid{})
        m_machineUUID = randomUUID();
    return _encrypt(uuidToString(m_machineUUID), false);
}

bool Crypt::setMachineUUID(std::string text)
{
    if (text.empty())
        return false;
    // Must use the same namespace choice as getMachineUUID. A text that does not open comes back
    // empty and fails the length test, leaving the current UUID in place.
    const std::string plain = _decrypt(text, false);
    if (plain.size() != 36)
        return false;
    const auto uuid = parseUUID(plain);
    if (!uuid)
        return false;
    m_machineUUID = *uuid;
    return true;
}

std::string Crypt::getCryptKey(bool useMachineUUID) const
{
    const Uuid& nameSpace = useMachineUUID ? m_machineUUID : kDefaultNamespace;
    // If one of these changes, such as the user directory, the key changes too and texts masked
    // before no longer open.
    const std::string name =
        g_app.getCompactName() + g_platform.getCPUName() + g_platform.getOSName() + g_resources.getUserDir();
    const Uuid uuid = nameUUID(nameSpace, name);
    // The two big-endian halves XORed, written least significant byte first.
    std::string key(8, '\0');
    // key[0] is uuid[7] ^ uuid[15] and key[7] is uuid[0] ^ uuid[8].
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = char(uuid[7 - i] ^ uuid[15 - i]);
    return key;
}

std::string Crypt::_encrypt(const std::string& text, bool useMachineUUID)
{
    const uint32_t checksum = stdext::computeChecksum({bytesOf(text), text.size()});
    std::string buffer;
    buffer.reserve(4 + text.size());
    // Low byte first, matching openMasked: 0x12345678 is stored as 78 56 34 12. The checksum goes
    // under the mask together with the text.
    for (int shift = 0; shift < 32; shift += 8)
        buffer += char(checksum >> shift & 0xff);
    buffer += text;
    xorWith(buffer, getCryptKey(useMachineUUID));
    return base64Encode(buffer);
}

std::string Crypt::_decrypt(const std::string& text, bool useMachineUUID)
{
    return openMasked(base64Decode(text), getCryptKey(useMachineUUID));
}

// Creates the key file if there is none yet. A failure gives an empty string and does not fall
// back to the masked form. The random nonce makes the result differ from call to call, even for
// equal texts.
std::string Crypt::encrypt(const std::string& text)
{
    const auto key = secretKey(true);
    if (!key)
        return {};
    const auto sealed = seal(*key, text);
    if (!sealed) {
        g_logger.error("Unable to encrypt a text");
        return {};
    }
    return base64Encode(*sealed);
}

std::string Crypt::decrypt(const std::string& text)
{
    std::string bytes = base64Decode(text);
    // An older text starts with the marker byte once in 256 times: if it does
    // not open as a sealed one, it still gets its turn below.
    if (bytes.size() >= kSealOverhead && uint8_t(bytes[0]) == kSealMarker) {
        // Reading never creates the key: without one nothing was sealed here.
        if (const auto key = secretKey(false)) {
            // A failed attempt leaves bytes as they were, so the older form below starts from the
            // original input.
            if (auto plain = unseal(*key, bytes))
                return std::move(*plain);
        }
    }
    return openMasked(std::move(bytes), getCryptKey(true));
}

void Crypt::setKeyFile(std::string path)
{
    std::lock_guard lock(m_keyMutex);
    m_keyFile = std::move(path);
    // A key read from the earlier path must not outlive the change, so the next secretKey call
    // reads the new file. Wiping comes first, since clear only resets the length.
    OPENSSL_cleanse(m_secretKey.data(), m_secretKey.size());
    m_secretKey.clear();
}

namespace {

// Takes no lock itself; both callers already hold m_keyMutex. The directory and the name are
// joined as they stand, so the directory has to end with its separator. Empty means there is no
// place for a key.
std::string keyFilePath(const std::string& chosen)
{
    if (!chosen.empty())
        return chosen;
    const std::string dir = g_resources.getUserDir();
    return dir.empty() ? std::string() : dir + kDefaultKeyFileName;
}

} // namespace

std::string Crypt::getKeyFile() const
{
    std::lock_guard lock(m_keyMutex);
    return keyFilePath(m_keyFile);
}

std::optional<std::string> Crypt::secretKey(bool create)
{
    // Held through reading and creating, so two threads of this process cannot both make a key.
    // The path comes from keyFilePath because getKeyFile would take the same mutex again.
    std::lock_guard lock(m_keyMutex);
    if (!m_secretKey.empty())
        return m_secretKey;
    const std::string path = keyFilePath(m_keyFile);
    if (path.empty()) {
        g_logger.error("No user directory to keep the secret key in");
        return std::nullopt;
    }
    std::string key;
    // Failures are not remembered: the next call tries the file again, so a repaired file works
    // without a restart.
    KeyRead result = readKeyFile(path, key);
    if (result == KeyRead::Missing && create)
        result = createKeyFile(path, key);
    if (result != KeyRead::Ok)
        return std::nullopt;
    m_secretKey = std::move(key);
    return m_secretKey;
}
