/*
 * Checks the cryptographic helpers against outside references: known vectors for Base64, digests
 * and UUIDs, the openssl tool for RSA, and a separate construction of the older stored text.
 * Stored texts come in two forms, one sealed with a key from a key file, the other masked with a
 * key derived from the machine UUID and the user directory among others; decrypt reads both,
 * encrypt writes the sealed one. Tests that touch the masked form therefore depend on the state of
 * PhysFS, and failures that show only as false or an empty string are also followed through the
 * log.
 */
#include "core/crypto/crypt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <physfs.h>
#include <zlib.h>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "core/resources/resource_manager.h"
#include "core/rsa_test_key.h"
#include "core/test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Collects the warnings and errors logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // Runs what is already queued, so that messages logged earlier are not counted for this
        // capture.
        g_dispatcher.poll();
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view text, int64_t) {
            if (level == Fw::LogError)
                m_errors.emplace_back(text);
            else if (level == Fw::LogWarning)
                m_warnings.emplace_back(text);
        });
    }
    ~LogCapture()
    {
        // The handler holds a pointer to this object, so it has to be taken off before the members
        // go. That leaves no handler at all, so captures must not be nested: the end of the inner
        // one would silence the outer.
        g_logger.setOnLog(nullptr);
        g_dispatcher.poll();
    }
    std::vector<std::string> errors()
    {
        // Messages arrive through the dispatcher, so without a poll one that was just logged could
        // be missing.
        g_dispatcher.poll();
        return m_errors;
    }
    std::vector<std::string> warnings()
    {
        g_dispatcher.poll();
        return m_warnings;
    }

private:
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};

// The user directory is part of the machine-bound key and holds the key file.
void ensurePhysfs()
{
    // Asks PhysFS itself instead of keeping a flag, because it is shared by the whole process and
    // another test may have taken it down.
    if (!PHYSFS_isInit())
        g_resources.init(nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Base64

TEST(CryptBase64, Rfc4648VectorsBothWays)
{
    // One byte left over gives two symbols and "==", two give three symbols and "=", so the
    // lengths 0 to 6 go through each kind of ending twice.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(g_crypt.base64Encode(plain), encoded);
        EXPECT_EQ(g_crypt.base64Decode(encoded), plain);
    }
}

TEST(CryptBase64, EveryByteValueRoundTripsAndUsesBothHighSymbols)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (size_t length : {1u, 2u, 3u, 254u, 255u, 256u}) {
        // Takes the tail of the table, so length 1 encodes 0xff alone and 256 covers each byte
        // value. Divided by three the lengths leave 1, 2, 0, 2, 0 and 1, so each kind of padding
        // occurs with short and long input.
        const std::string plain = all.substr(256 - length);
        SCOPED_TRACE(length);
        const std::string encoded = g_crypt.base64Encode(plain);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(g_crypt.base64Decode(encoded), plain);
    }
    // The 16 bits split into 111110, 111111 and, filled up with zeros, 111100: symbols 62, 63 and
    // 60, which are "+", "/" and "8".
    EXPECT_EQ(g_crypt.base64Encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(g_crypt.base64Decode("+/8="), "\xfb\xff");
}

TEST(CryptBase64, MalformedInputDecodesToEmpty)
{
    // The last entry needs its explicit length; as a plain literal it would end at "Zm" and test a
    // short text instead of a null byte inside.
    const std::vector<std::string> cases = {
        "Zg",       // unpadded
        "Zg=",      // short padding
        "Zm9vY",    // length not a multiple of 4
        "Zm9v!A==", // outside the alphabet
        "Zm-v",     // URL-safe alphabet is not ours
        "Z===",     // last block of a single symbol
        "====",     // padding only
        "Zg==Zm9v", // padding before the end
        "Zm=v",     // padding inside a block
        "=Zm9",     // padding first
        "Zm9v\n",   // line break
        " Zm9v",    // blank
        std::string("Zm\0v", 4),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // Empty is also the right answer for empty input, so the result alone does not tell a
        // caller whether decoding failed.
        EXPECT_EQ(g_crypt.base64Decode(text), "");
    }
}

// ---------------------------------------------------------------------------
// Digests and XOR

TEST(CryptDigest, Sha256Fips180Vectors)
{
    // The 56-letter text leaves no room for padding and length in its 64-byte block, so it takes a
    // second one; the million letters run through many.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [text, expected] : cases) {
        // Shortened so that a failure does not print a million letters.
        SCOPED_TRACE(text.substr(0, 16));
        EXPECT_EQ(g_crypt.sha256(text), expected);
    }
}

TEST(CryptDigest, Crc32IsHexWithoutLeadingZerosInChosenCase)
{
    struct Case
    {
        std::string text;
        std::string lower;
    };
    const std::vector<Case> cases = {
        {"123456789", "cbf43926"}, // the standard check value
        {"ae", "e7ddce"},          // CRC 0x00e7ddce
        {"", "0"},
        {"The quick brown fox jumps over the lazy dog", "414fa339"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(g_crypt.crc32(c.text, false), c.lower);
        // toupper leaves digits alone, so one column of expected values serves both cases.
        std::string upper = c.lower;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(g_crypt.crc32(c.text, true), upper);
    }
}

TEST(CryptDigest, XorCryptRepeatsTheKeyAndIsItsOwnInverse)
{
    std::string text("\x00\x01\x02\x03\x04", 5);
    g_crypt.xorCrypt(text, "\x10\x20");
    // The third byte starts the key over: 0x02 ^ 0x10 = 0x12. The lengths are given because the
    // text begins with a null byte.
    EXPECT_EQ(text, std::string("\x10\x21\x12\x23\x14", 5));
    g_crypt.xorCrypt(text, "\x10\x20");
    EXPECT_EQ(text, std::string("\x00\x01\x02\x03\x04", 5));
    // An empty key must leave the text alone; an index taken modulo its size would divide by zero.
    g_crypt.xorCrypt(text, "");
    EXPECT_EQ(text, std::string("\x00\x01\x02\x03\x04", 5));
}

// ---------------------------------------------------------------------------
// UUIDs

TEST(CryptUuid, NameBasedMatchesRfc9562Vector)
{
    const auto dns = Crypt::parseUUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(dns);
    // The 5 that opens the third group is the version, a UUID made from a name by SHA-1.
    EXPECT_EQ(Crypt::uuidToString(Crypt::nameUUID(*dns, "www.example.com")), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

TEST(CryptUuid, RandomUuidsAreVersion4AndDistinct)
{
    const std::string first = g_crypt.genUUID();
    const std::string second = g_crypt.genUUID();
    EXPECT_NE(first, second);
    for (const auto& text : {first, second}) {
        SCOPED_TRACE(text);
        // Has to stop the test on failure, as the fixed positions below are read without a further
        // check.
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[8], '-');
        EXPECT_EQ(text[13], '-');
        EXPECT_EQ(text[18], '-');
        EXPECT_EQ(text[23], '-');
        // Position 14 opens the third group and holds the version. Position 19 opens the fourth,
        // where the top two bits are 10, which leaves 8, 9, a or b as the digit.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos);
        const auto parsed = Crypt::parseUUID(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(Crypt::uuidToString(*parsed), text);
    }
}

TEST(CryptUuid, ParsingAcceptsEitherCaseBracesAndMissingHyphensOnly)
{
    // Whatever spelling is accepted, writing it out again gives this one: lower case, hyphens, no
    // braces. Braces count only as a pair.
    const std::string canonical = "2ed6657d-e927-568b-95e1-2665a8aea6a2";
    const std::vector<std::pair<std::string, bool>> cases = {
        {canonical, true},
        {"2ED6657D-E927-568B-95E1-2665A8AEA6A2", true},
        {"{2ed6657d-e927-568b-95e1-2665a8aea6a2}", true},
        {"2ed6657de927568b95e12665a8aea6a2", true},
        {"", false},
        {"{}", false},
        {"2ed6657d-e927-568b-95e1-2665a8aea6a", false},   // 31 digits
        {"2ed6657d-e927-568b-95e1-2665a8aea6a2f", false}, // 33 digits
        {"2ed6657g-e927-568b-95e1-2665a8aea6a2", false},
        {"{2ed6657d-e927-568b-95e1-2665a8aea6a2", false},
        {"2ed6657d-e927-568b-95e1-2665a8aea6a2}", false},
        {"2ed6657d e927-568b-95e1-2665a8aea6a2", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = Crypt::parseUUID(text);
        // Stops on a mismatch, since the optional is dereferenced below when the case is valid.
        ASSERT_EQ(parsed.has_value(), valid);
        if (valid) {
            EXPECT_EQ(Crypt::uuidToString(*parsed), canonical);
        }
    }
}

// ---------------------------------------------------------------------------
// RSA, checked against the openssl command-line tool

using testsupport::RsaKeyText;

// One key and one directory serve the whole suite, made before its first test and removed after
// its last. The tests read s_key without changing it and build a Crypt of their own, so none
// depends on the key state another left behind.
class CryptRsa : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir("corvanth-crypt");
        const auto key = testsupport::makeRsaTestKey((s_dir->path() / "key.pem").string());
        ASSERT_TRUE(key);
        s_key = *key;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static fs::path file(const std::string& name) { return s_dir->path() / name; }

    // Runs `openssl pkeyutl` with raw RSA on the suite's key.
    static std::string pkeyutl(const std::string& operation, const std::string& input)
    {
        // Without padding the tool does the bare RSA operation, so its result can be compared byte
        // for byte, but the input has to be exactly as long as the modulus.
        writeFile(file("in.bin"), input);
        const std::string command = "openssl pkeyutl " + operation + " -inkey '" + file("key.pem").string() +
                                    "' -pkeyopt rsa_padding_mode:none -in '" + file("in.bin").string() + "' -out '" +
                                    file("out.bin").string() + "'";
        // A failed run gives an empty text, which equals no 128-byte block; reading out.bin
        // regardless could pick up the result of an earlier run.
        if (std::system(command.c_str()) != 0)
            return {};
        return readFile(file("out.bin"));
    }

    // A block below the modulus: a leading zero byte keeps it smaller.
    static std::vector<uint8_t> message(size_t size, uint8_t seed)
    {
        // The bytes run seed, seed + 37, seed + 74 and so on modulo 256: with seed 7 the second is
        // 44 and the third 81. The size must be at least 1 because the first byte is overwritten
        // below.
        std::vector<uint8_t> block(size);
        for (size_t i = 0; i < size; ++i)
            block[i] = uint8_t(seed + i * 37);
        block[0] = 0;
        return block;
    }

    static std::string asText(const std::vector<uint8_t>& block) { return {block.begin(), block.end()}; }

    inline static TempDir* s_dir = nullptr;
    inline static RsaKeyText s_key;
};

TEST_F(CryptRsa, PublicOperationIsUndoneByTheTool)
{
    Crypt crypt;
    crypt.rsaSetPublicKey(s_key.n, s_key.e);
    ASSERT_EQ(crypt.rsaGetSize(), 128);
    const auto plain = message(128, 7);
    auto block = plain;
    ASSERT_TRUE(crypt.rsaEncrypt(block.data(), int32_t(block.size())));
    EXPECT_NE(block, plain);
    // The tool works with the private half, so getting the plain block back confirms the byte
    // order as well as the arithmetic.
    EXPECT_EQ(pkeyutl("-decrypt", asText(block)), asText(plain));
}

TEST_F(CryptRsa, PrivateOperationUndoesTheTool)
{
    // Primes that do not belong to the modulus are dropped with a warning, and
    // the private exponent alone does the work; the parts may also come first.
    const std::vector<std::pair<std::string, std::string>> primes = {
        {s_key.p, s_key.q},
        {s_key.q, s_key.p},
        {"3", "5"},
    };
    for (const bool privateFirst : {false, true}) {
        for (const auto& [p, q] : primes) {
            SCOPED_TRACE(p.substr(0, 8) + (privateFirst ? " private first" : " public first"));
            LogCapture log;
            Crypt crypt;
            if (!privateFirst)
                crypt.rsaSetPublicKey(s_key.n, s_key.e);
            crypt.rsaSetPrivateKey(p, q, s_key.d);
            if (privateFirst)
                crypt.rsaSetPublicKey(s_key.n, s_key.e);
            // Only 3 and 5 fail to multiply to the modulus. The single warning is expected in both
            // orders, although with the private part first the modulus to compare with arrives
            // later.
            EXPECT_EQ(log.warnings().size(), p == "3" ? 1u : 0u);
            EXPECT_TRUE(log.errors().empty());
            const auto plain = message(128, uint8_t(p.size()));
            const std::string sealed = pkeyutl("-encrypt", asText(plain));
            // Also catches a tool that failed to run, which would leave an empty text here.
            ASSERT_EQ(sealed.size(), 128u);
            std::vector<uint8_t> block(sealed.begin(), sealed.end());
            ASSERT_TRUE(crypt.rsaDecrypt(block.data(), int32_t(block.size())));
            EXPECT_EQ(block, plain);
            // And our own two operations undo each other.
            ASSERT_TRUE(crypt.rsaEncrypt(block.data(), int32_t(block.size())));
            // RSA without padding has no random part, so the same block gives the tool's very
            // bytes again.
            EXPECT_EQ(asText(block), sealed);
        }
    }
}

TEST_F(CryptRsa, WrongLengthOrOversizedBlockFailsAndLeavesBufferUnchanged)
{
    Crypt crypt;
    crypt.rsaSetPublicKey(s_key.n, s_key.e);
    crypt.rsaSetPrivateKey(s_key.p, s_key.q, s_key.d);
    for (const size_t size : {127u, 129u, 0u}) {
        SCOPED_TRACE(size);
        // For size 0 the buffer still gets one byte, as message() writes the first; the calls
        // below are nevertheless told a length of 0.
        auto block = message(std::max<size_t>(size, 1), 3);
        const auto before = block;
        EXPECT_FALSE(crypt.rsaEncrypt(block.data(), int32_t(size)));
        EXPECT_FALSE(crypt.rsaDecrypt(block.data(), int32_t(size)));
        EXPECT_EQ(block, before);
    }
    // All bits set is above any modulus of this size.
    std::vector<uint8_t> block(128, 0xff);
    EXPECT_FALSE(crypt.rsaEncrypt(block.data(), 128));
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), 128));
    EXPECT_EQ(block, std::vector<uint8_t>(128, 0xff));
}

TEST_F(CryptRsa, MissingKeyLogsAndFails)
{
    LogCapture log;
    Crypt crypt;
    std::vector<uint8_t> block(128, 1);
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    // Length 0 equals the size reported without a key, so a check of the length alone would let
    // this through; the missing key has to stop it.
    EXPECT_FALSE(crypt.rsaEncrypt(block.data(), 0));
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), 0));
    EXPECT_FALSE(crypt.rsaEncrypt(block.data(), 128));
    // A public key alone cannot decrypt.
    crypt.rsaSetPublicKey(s_key.n, s_key.e);
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), 128));
    EXPECT_EQ(block, std::vector<uint8_t>(128, 1));
    // The size query on the empty object and the four refused operations, one error each.
    EXPECT_EQ(log.errors().size(), 5u);
}

TEST_F(CryptRsa, MalformedDecimalIsLoggedAndKeepsTheKey)
{
    Crypt crypt;
    crypt.rsaSetPublicKey(s_key.n, s_key.e);
    crypt.rsaSetPrivateKey(s_key.p, s_key.q, s_key.d);
    const std::vector<std::string> bad = {"", "-65537", "65537 ", "0x10001", "12a", "+3"};
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        LogCapture log;
        // Each of the four calls has the bad text in another place: modulus, public exponent,
        // first prime, private exponent. The other arguments are well formed, so one bad part has
        // to be enough to refuse the call. Had "3233" been taken as the modulus, the size checked
        // after the loop would be 2 bytes and not 128.
        crypt.rsaSetPublicKey(text, s_key.e);
        crypt.rsaSetPublicKey("3233", text);
        crypt.rsaSetPrivateKey(text, s_key.q, s_key.d);
        crypt.rsaSetPrivateKey(s_key.p, s_key.q, text);
        const auto errors = log.errors();
        EXPECT_EQ(errors.size(), 4u);
        // Key material never reaches the log.
        for (const auto& error : errors)
            EXPECT_EQ(error.find(s_key.q.substr(0, 20)), std::string::npos);
    }
    ASSERT_EQ(crypt.rsaGetSize(), 128);
    const auto plain = message(128, 11);
    auto block = plain;
    ASSERT_TRUE(crypt.rsaEncrypt(block.data(), 128));
    // The tool confirms that the public half survived; the decryption below does the same for the
    // private half.
    EXPECT_EQ(pkeyutl("-decrypt", asText(block)), asText(plain));
    ASSERT_TRUE(crypt.rsaDecrypt(block.data(), 128));
    EXPECT_EQ(block, plain);
}

// ---------------------------------------------------------------------------
// Stored texts

class CryptStoredText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PhysFS has to be up before a text is masked, since the user directory goes into that
        // key. The fixture is built anew for each test, so each starts without a key file, and the
        // first encrypt makes it.
        ensurePhysfs();
        ASSERT_FALSE(m_dir.path().empty());
        m_crypt.setKeyFile(keyFile());
    }

    std::string keyFile() const { return (m_dir.path() / "secret.key").string(); }

    TempDir m_dir{"corvanth-crypt"};
    Crypt m_crypt;
};

TEST_F(CryptStoredText, SealedTextsRoundTrip)
{
    const std::vector<std::string> cases = {"", "a", std::string("with\0nul", 8), std::string(10'000, 'x')};
    for (const auto& text : cases) {
        SCOPED_TRACE(text.size());
        const std::string sealed = m_crypt.encrypt(text);
        const std::string bytes = m_crypt.base64Decode(sealed);
        // Marker, nonce, ciphertext, tag.
        ASSERT_EQ(bytes.size(), 1 + 12 + text.size() + 16);
        EXPECT_EQ(bytes[0], '\x02');
        // A short text could turn up in the sealed bytes by chance, so only the longest case is
        // searched for.
        if (text.size() > 8) {
            EXPECT_EQ(bytes.find(text.substr(0, 8)), std::string::npos);
        }
        EXPECT_EQ(m_crypt.decrypt(sealed), text);
        // A fresh nonce every time.
        EXPECT_NE(m_crypt.encrypt(text), sealed);
    }
}

TEST_F(CryptStoredText, KeyFileIsPrivatePersistentAndAtomic)
{
    const std::string sealed = m_crypt.encrypt("persist me");
    struct stat info
    {
    };
    ASSERT_EQ(stat(keyFile().c_str(), &info), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison, so nothing but plain 0600
    // passes.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);

    // Stands for a later run: it shares nothing with the first object but the path of the key
    // file.
    Crypt later;
    later.setKeyFile(keyFile());
    EXPECT_EQ(later.decrypt(sealed), "persist me");
    EXPECT_EQ(readFile(keyFile()).size(), 32u);
}

TEST_F(CryptStoredText, WrongOrTamperedTextsDecryptToEmpty)
{
    const std::string sealed = m_crypt.encrypt("secret text");
    const std::string bytes = m_crypt.base64Decode(sealed);

    // Dropping the first symbol leaves a length that is no multiple of 4, so that entry fails
    // before any key is involved.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", m_crypt.base64Encode(bytes.substr(0, bytes.size() - 1))},
        {"extended", m_crypt.base64Encode(bytes + "x")},
        {"not base64", sealed.substr(1)},
        {"empty", ""},
    };
    // One flipped bit in the marker, the nonce, the ciphertext and the tag.
    for (const size_t at : {size_t(0), size_t(1), size_t(12), size_t(13), size_t(20), bytes.size() - 1}) {
        // The text has 11 bytes, so the 40 sealed bytes are the marker at 0, the nonce at 1 to 12,
        // the ciphertext at 13 to 23 and the tag at 24 to 39. Flipping the lowest bit turns the
        // marker 2 into 3, which must not lead to a text by another route either.
        std::string changed = bytes;
        changed[at] = char(changed[at] ^ 0x01);
        cases.emplace_back("bit at " + std::to_string(at), m_crypt.base64Encode(changed));
    }
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_crypt.decrypt(text), "");
    }

    // Another installation's key.
    TempDir other("corvanth-crypt");
    Crypt stranger;
    stranger.setKeyFile((other.path() / "secret.key").string());
    EXPECT_EQ(stranger.decrypt(sealed), "");
    // Decrypting makes no key file, so above the stranger fails for want of a key. Its encrypt
    // here makes one, and now a text sealed with a different key meets an existing one.
    EXPECT_EQ(m_crypt.decrypt(stranger.encrypt("secret text")), "");
}

TEST_F(CryptStoredText, UnsafeOrMissingKeyFileIsNeverUsedOrMadeByDecrypt)
{
    // Also makes the good key file that the cases below copy.
    const std::string sealed = m_crypt.encrypt("x");

    // Decrypting alone does not make a key.
    TempDir other("corvanth-crypt");
    const fs::path missing = other.path() / "secret.key";
    Crypt reader;
    reader.setKeyFile(missing.string());
    EXPECT_EQ(reader.decrypt(sealed), "");
    EXPECT_FALSE(fs::exists(missing));

    struct Case
    {
        std::string name;
        // Gets a private, valid copy of the key file and breaks one property of it.
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"readable by others", [](const fs::path& path) { chmod(path.c_str(), 0644); }},
        {"readable by group", [](const fs::path& path) { chmod(path.c_str(), 0640); }},
        {"wrong size", [](const fs::path& path) { writeFile(path, "short"); }},
        {"symbolic link",
         [this](const fs::path& path) {
             // The link leads to a key file that is fine in itself, so the refusal has to come
             // from the link.
             fs::remove(path);
             fs::create_symlink(keyFile(), path);
         }},
        {"directory",
         [](const fs::path& path) {
             fs::remove(path);
             fs::create_directory(path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = other.path() / "copy.key";
        // The case before may have left a link or a directory. remove_all deletes a link and not
        // what it points to, so the fixture's own key file survives.
        fs::remove_all(copy);
        fs::copy_file(keyFile(), copy);
        // Sets 0600 outright, so that each case differs from a good key file only in what spoil
        // does.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        c.spoil(copy);

        LogCapture log;
        Crypt crypt;
        crypt.setKeyFile(copy.string());
        // The text was sealed with the very key that was copied, so in the permission and link
        // cases it would decrypt if the file were used after all.
        EXPECT_EQ(crypt.decrypt(sealed), "");
        EXPECT_EQ(crypt.encrypt("y"), "");
        EXPECT_FALSE(log.errors().empty());
    }
}

namespace {

// The older stored form, built here step by step from its description rather
// than through Crypt: Adler-32 (little-endian) and text, masked with the
// 8-byte key from a name-based UUID, base64.
std::string oldForm(const std::string& text, const std::string& machineUUIDText)
{
    // The text must be a valid UUID, as the result is used without a check.
    const auto nameSpace = Crypt::parseUUID(machineUUIDText);
    // These parts come from the running system, so the expected text is computed on the spot and
    // differs between machines. Without PhysFS the user directory is empty and adds nothing.
    const std::string name =
        g_app.getCompactName() + g_platform.getCPUName() + g_platform.getOSName() + g_resources.getUserDir();

    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned int shaLength = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    // The namespace goes in before the name, as bytes and not as text. Of the 20 bytes SHA-1
    // gives, the first 16 make the UUID.
    EVP_DigestUpdate(ctx, nameSpace->data(), nameSpace->size());
    EVP_DigestUpdate(ctx, name.data(), name.size());
    EVP_DigestFinal_ex(ctx, sha, &shaLength);
    EVP_MD_CTX_free(ctx);
    // The high half of byte 6 becomes the version 5, so 0xab turns into 0x5b, and the top two bits
    // of byte 8 become 10, so 0xff turns into 0xbf. Both bytes enter the key, so this has to come
    // before the folding.
    sha[6] = uint8_t((sha[6] & 0x0f) | 0x50);
    sha[8] = uint8_t((sha[8] & 0x3f) | 0x80);

    uint64_t high = 0, low = 0;
    for (int i = 0; i < 8; ++i) {
        // Both halves are read with the first byte as the highest, then folded into one 8-byte key
        // by XOR.
        high = high << 8 | sha[i];
        low = low << 8 | sha[8 + i];
    }
    const uint64_t folded = high ^ low;

    // The inner call gives Adler-32's starting value, 1. For an empty text it stays 1, so the
    // buffer is 01 00 00 00 before masking.
    const uLong adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    std::string buffer;
    for (int i = 0; i < 4; ++i)
        buffer += char(adler >> (8 * i) & 0xff);
    buffer += text;
    // Key bytes are taken from the low end, the reverse of how the halves were read. The checksum
    // is masked too, so the text begins at key byte 4, and byte 8 of the buffer starts the key
    // over.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = char(buffer[i] ^ char(folded >> (8 * (i % 8)) & 0xff));

    // Four characters for each three bytes begun, plus one for the null that EVP_EncodeBlock adds
    // but leaves out of its result. Four bytes need 4 * 2 + 1 = 9 here and are cut to 8 below.
    std::string encoded(4 * ((buffer.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(buffer.data()), int(buffer.size()));
    encoded.resize(size_t(length));
    return encoded;
}

} // namespace

TEST_F(CryptStoredText, OlderFormStillDecryptsButIsNeverWritten)
{
    const std::string machine = "0f3c2a61-8d4e-4b7a-9c15-3e2d7f6a8b90";
    // The false asks for the form that is not bound to the machine; setMachineUUID takes the UUID
    // in that envelope and not as bare text.
    ASSERT_TRUE(m_crypt.setMachineUUID(m_crypt._encrypt(machine, false)));

    for (const std::string text : {"", "remember me", "a longer text spanning several key lengths"}) {
        SCOPED_TRACE(text);
        const std::string old = oldForm(text, machine);
        // Equal to the byte, so texts stored in the older form and those built here are
        // interchangeable.
        EXPECT_EQ(m_crypt._encrypt(text, true), old);
        EXPECT_EQ(m_crypt.decrypt(old), text);
        EXPECT_NE(m_crypt.encrypt(text), old);
    }
    // The four checksum bytes remain even without any text, and four bytes encode to 8 characters.
    EXPECT_EQ(m_crypt._encrypt("", true).size(), 8u);
    EXPECT_EQ(m_crypt._decrypt(m_crypt._encrypt("", true), true), "");

    // The older form is bound to the machine UUID; sealed texts are bound to the key file.
    const std::string old = oldForm("remember me", machine);
    const std::string sealed = m_crypt.encrypt("remember me");
    // A new machine UUID gives another mask, under which the old text's checksum no longer fits.
    ASSERT_TRUE(m_crypt.setMachineUUID(m_crypt._encrypt("5a0e1b7c-2f3d-4e8a-b1c6-9d7f0a2e4c53", false)));
    EXPECT_EQ(m_crypt.decrypt(old), "");
    EXPECT_EQ(m_crypt.decrypt(sealed), "remember me");
}

TEST_F(CryptStoredText, MachineUuidIsStableAndOnlyValidEnvelopesReplaceIt)
{
    // With no UUID set, the first call makes one, and later calls must keep to it.
    const std::string stored = m_crypt.getMachineUUID();
    EXPECT_EQ(m_crypt.getMachineUUID(), stored);
    const std::string uuidText = m_crypt._decrypt(stored, false);
    ASSERT_EQ(uuidText.size(), 36u);
    EXPECT_EQ(uuidText[14], '4');

    // The 36 letters z have the right length, so they show that the content is checked as well.
    // The machine-bound envelope holds a good UUID but in the form that needs the UUID to be known
    // already.
    const std::vector<std::pair<std::string, std::string>> rejected = {
        {"empty", ""},
        {"35 characters", m_crypt._encrypt(uuidText.substr(1), false)},
        {"36 characters, not a UUID", m_crypt._encrypt(std::string(36, 'z'), false)},
        {"37 characters", m_crypt._encrypt(uuidText + "0", false)},
        {"machine-bound envelope", m_crypt._encrypt(uuidText, true)},
        {"not base64", "not base64!"},
        {"damaged", stored.substr(0, stored.size() - 4) + "AAAA"},
    };
    for (const auto& [name, text] : rejected) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_crypt.setMachineUUID(text));
        // A refused text must leave the present UUID in place, or everything masked under it would
        // become unreadable.
        EXPECT_EQ(m_crypt.getMachineUUID(), stored);
    }

    // A later run takes it back and reads what was written under it.
    const std::string written = m_crypt._encrypt("kept", true);
    Crypt nextRun;
    nextRun.setKeyFile(keyFile());
    // Until it is told otherwise, the new object has a UUID of its own; the call below shows that
    // one already made can still be replaced.
    EXPECT_NE(nextRun.getMachineUUID(), stored);
    ASSERT_TRUE(nextRun.setMachineUUID(stored));
    EXPECT_EQ(nextRun.getMachineUUID(), stored);
    EXPECT_EQ(nextRun.decrypt(written), "kept");
}

// ---------------------------------------------------------------------------
// Before the file system is initialised

TEST(CryptBeforeFileSystem, NoUserDirectoryMeansNoKeyFileAndAMaskWithoutIt)
{
    const testsupport::PhysFsDown down;
    // Both conditions are asserted, because with a user directory present the rest would check the
    // ordinary case again.
    ASSERT_FALSE(PHYSFS_isInit());
    ASSERT_EQ(g_resources.getUserDir(), "");

    // A key file named outright needs no user directory.
    TempDir dir("corvanth-crypt");
    Crypt sealer;
    sealer.setKeyFile((dir.path() / "secret.key").string());
    const std::string sealed = sealer.encrypt("sealed text");
    ASSERT_NE(sealed, "");

    const std::string machine = "0f3c2a61-8d4e-4b7a-9c15-3e2d7f6a8b90";
    Crypt crypt;
    // The default key file belongs in the user directory, so without one there is no path to give.
    EXPECT_EQ(crypt.getKeyFile(), "");
    ASSERT_TRUE(crypt.setMachineUUID(crypt._encrypt(machine, false)));
    // oldForm reads the same empty user directory, so both sides leave it out of the mask.
    const std::string masked = oldForm("masked text", machine);
    EXPECT_EQ(crypt._encrypt("masked text", true), masked);
    EXPECT_EQ(crypt._decrypt(masked, true), "masked text");

    // Begins only here, so that the exact list below covers the next three calls and nothing
    // before them.
    LogCapture log;
    EXPECT_EQ(crypt.decrypt(masked), "masked text");
    EXPECT_EQ(crypt.decrypt(sealed), "");
    EXPECT_EQ(crypt.encrypt("never sealed"), "");
    // The masked text needs no key file and logs nothing; the sealed text and the encryption both
    // need one and log an error each.
    EXPECT_EQ(log.errors(), std::vector<std::string>(2, "No user directory to keep the secret key in"));
}
