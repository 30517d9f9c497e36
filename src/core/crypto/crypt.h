#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Digests, base64, UUIDs, the stored-text encryption offered to the scripts
// and the raw RSA of the game protocol's login block.
//
// Not locked: the RSA key and the machine UUID are set and used on the logic
// thread. Only the per-install secret key is guarded, as it loads lazily.
//
// The user directory (ResourceManager::getUserDir) binds both stored forms to
// the installation. Where there is none, as before the file system is
// initialised, nothing fails hard: no key file can be found or made in it, so
// encrypt gives empty and decrypt opens only the older masked form, whose
// mask is then derived without a user directory.
class Crypt
{
public:
    using Uuid = std::array<uint8_t, 16>;

    Crypt();
    ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    // Raw RSA without padding, as the protocol expects. Keys come as decimal
    // text; a malformed text is logged and leaves the whole key as it was.
    // Private parts may arrive before or after the public ones. With no
    // exponent, n is a key text as a server operator hands it over (see
    // readRsaPublicKeyText). The public key's setter answers why it kept the
    // key as it was, or nothing when it applied the new one.
    std::string rsaSetPublicKey(const std::string& n, const std::string& e);
    void rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d);
    // The buffer must be exactly rsaGetSize() bytes; it is replaced in place
    // on success and left untouched on failure.
    bool rsaEncrypt(uint8_t* msg, int32_t size);
    bool rsaDecrypt(uint8_t* msg, int32_t size);
    // Modulus size in bytes; 0 (with an error log) while no public key is set.
    int32_t rsaGetSize();
    // Whether a public key is set, asked without logging anything.
    bool rsaHasKey() const;

    // zlib's CRC-32 in hexadecimal without leading zeros.
    std::string crc32(const std::string& text, bool upperCase);
    // 64 lower-case hexadecimal digits, or empty if the digest fails.
    std::string sha256(const std::string& text);

    // RFC 4648, standard alphabet, always padded. Decoding is strict: anything
    // malformed gives an empty result.
    std::string base64Encode(const std::string& text);
    std::string base64Decode(std::string_view text);
    // An empty key leaves the text as it is.
    void xorCrypt(std::string& text, const std::string& key);

    // A random (version 4) UUID as 36-character text.
    std::string genUUID();
    static Uuid randomUUID();
    // Name-based UUID (version 5, SHA-1).
    static Uuid nameUUID(const Uuid& nameSpace, std::string_view name);
    static std::string uuidToString(const Uuid& uuid);
    // 32 hexadecimal digits of either case, hyphens skipped, optionally in
    // braces; nothing for any other text.
    static std::optional<Uuid> parseUUID(std::string_view text);

    // The installation's identity in its stored envelope; made on first use.
    std::string getMachineUUID();
    // Takes back an envelope of getMachineUUID; false (identity unchanged) for
    // anything else.
    bool setMachineUUID(std::string text);

    // Seals a text for storage with AES-256-GCM under the per-install key.
    // Empty if the key cannot be had.
    std::string encrypt(const std::string& text);
    // Opens a sealed text, or one stored in the older machine-masked form.
    // Empty for a wrong, foreign or tampered text.
    std::string decrypt(const std::string& text);

    // The older machine-masked envelope: an Adler-32 check and the text,
    // masked with getCryptKey and base64-encoded. It hides nothing from anyone
    // who can run code as the user; it only wraps the machine UUID now and
    // lets decrypt read texts stored before sealing existed.
    std::string _encrypt(const std::string& text, bool useMachineUUID);
    std::string _decrypt(const std::string& text, bool useMachineUUID);
    // The 8-byte mask of that envelope, derived afresh on every call.
    std::string getCryptKey(bool useMachineUUID) const;

    // Where the per-install key lives; empty means "secret.key" in the user
    // directory. Changing it forgets the key held in memory.
    void setKeyFile(std::string path);
    std::string getKeyFile() const;

private:
    struct RsaKey;

    void rebuildRsaKey();
    // The per-install key, loaded or (when create is set) made on first use.
    std::optional<std::string> secretKey(bool create);

    std::unique_ptr<RsaKey> m_rsa;
    Uuid m_machineUUID{};

    mutable std::mutex m_keyMutex;
    std::string m_keyFile;
    std::string m_secretKey;
};

extern Crypt g_crypt;
