// The server key's reader as a server operator's files reach it: the PEM
// forms the openssl tool writes, the modulus it prints, a decimal modulus,
// and what must be refused with a reason (a private key, a key too small or
// too large, a damaged PEM text, an empty file).

#include "core/crypto/rsa_public_key_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "core/crypto/crypt.h"
#include "core/rsa_test_key.h"
#include "core/test_support.h"

namespace {

using testsupport::commandOutput;

// One throwaway key and the texts the openssl tool makes of it.
struct KeyFiles
{
    // numbers.n is decimal text without a leading zero: one test feeds it to the reader as a
    // decimal modulus, another puts a "0" in front of it to have it refused.
    testsupport::RsaKeyText numbers;
    std::string privatePem;
    std::string publicPem;
    std::string pkcs1Pem;
    std::string printedModulus;
};

// All or nothing: when the key or one of the three converted texts cannot be made, the result is
// empty, so a test that gets past SetUp can use the fields without checking them.
std::optional<KeyFiles> makeKeyFiles()
{
    testsupport::TempDir dir("corvanth-key-text");
    const std::string keyFile = (dir.path() / "key.pem").string();
    const auto numbers = testsupport::makeRsaTestKey(keyFile);
    if (!numbers)
        return std::nullopt;
    const auto publicPem = commandOutput("openssl rsa -in '" + keyFile + "' -pubout 2>/dev/null");
    const auto pkcs1Pem = commandOutput("openssl rsa -in '" + keyFile + "' -RSAPublicKey_out 2>/dev/null");
    const auto printed = commandOutput("openssl rsa -in '" + keyFile + "' -noout -modulus 2>/dev/null");
    if (!publicPem || !pkcs1Pem || !printed)
        return std::nullopt;
    return KeyFiles{*numbers, testsupport::readFile(keyFile), *publicPem, *pkcs1Pem, *printed};
}

// The decimal text of 2^bits + 1 (odd, bits + 1 bits long).
std::string decimalOfBits(int bits)
{
    // For bits = 510 this sets bit 510 and adds 1, giving 2^510 + 1, a number of 511 bits.
    // BN_bn2dec allocates its text, so it is copied into the string before OPENSSL_free releases
    // it.
    BIGNUM* bn = BN_new();
    BN_set_bit(bn, bits);
    BN_add_word(bn, 1);
    char* text = BN_bn2dec(bn);
    std::string decimal = text;
    OPENSSL_free(text);
    BN_free(bn);
    return decimal;
}

class RsaPublicKeyTextTest : public ::testing::Test
{
protected:
    // Runs once for the suite, so the tests share one generated key.
    static void SetUpTestSuite() { s_files = makeKeyFiles(); }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, which is what lets files() dereference
        // the optional without a check.
        if (!s_files)
            GTEST_SKIP() << "the openssl tool is needed for the key files";
    }
    static const KeyFiles& files() { return *s_files; }

    static inline std::optional<KeyFiles> s_files;
};

TEST_F(RsaPublicKeyTextTest, TheFormsOfAPublicKeyGiveItsNumbers)
{
    const std::string& n = files().numbers.n;
    std::string hex = files().printedModulus.substr(std::string("Modulus=").size());
    for (char& c : hex)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The last three texts hold a modulus alone, so the exponent expected of them is one the
    // reader supplies itself. In the decimal case the blanks, the carriage return and the second
    // line must not become part of the number.
    const Case cases[] = {
        {"a PEM public key as -pubout writes it", files().publicPem},
        {"a PKCS#1 PEM public key", files().pkcs1Pem},
        {"the modulus as -modulus prints it", files().printedModulus},
        {"lower-case hexadecimal digits with 0x", "0x" + hex},
        {"a decimal modulus with blanks and more lines", "  " + n + " \r\nanything\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RsaPublicKeyReading reading = readRsaPublicKeyText(c.text);
        ASSERT_TRUE(reading.key) << reading.refusal;
        EXPECT_EQ(reading.key->modulus, n);
        EXPECT_EQ(reading.key->exponent, files().numbers.e);
        EXPECT_EQ(reading.refusal, "");
    }
}

TEST_F(RsaPublicKeyTextTest, WhatIsNoUsablePublicKeyIsRefusedWithTheReason)
{
    // The cut falls in the middle of the Base64 body, so the BEGIN and END lines stay and the text
    // still looks like a PEM key.
    std::string damaged = files().publicPem;
    damaged.erase(damaged.size() / 2, 20);
    // Both sizes lie one bit outside the accepted range: 512 - 2 = 510 gives a number of 511 bits,
    // and 4096 gives one of 4097 bits.
    const std::string small = decimalOfBits(kRsaPublicKeyMinBits - 2);
    const std::string large = decimalOfBits(kRsaPublicKeyMaxBits);
    struct Case
    {
        const char* name;
        std::string text;
        std::string refusal;
    };
    // The hexadecimal number is a 1, 1023 zeros and a 1, so 1 + 1024 * 4 = 4097 bits. The even
    // modulus starts from the 181 digits of 2^600 + 1, which ends in 7; a 4 in that place gives
    // 2^600 - 2, whose 600 bits are within the limits, so its evenness alone is the reason.
    const Case cases[] = {
        {"a private key", files().privatePem, "it is a private key"},
        {"a PEM key under 512 bits", testsupport::pemOfPublicKey(small, "65537"), "a modulus of 511 bits"},
        {"a PEM key over 4096 bits", testsupport::pemOfPublicKey(large, "65537"), "a modulus of 4097 bits"},
        {"a decimal modulus under 512 bits", small, "a modulus of 511 bits, not a key of 512 to 4096 bits"},
        {"a hexadecimal modulus over 4096 bits", "0x1" + std::string(1023, '0') + "1", "a modulus of 4097 bits"},
        {"a damaged PEM text", damaged, "its PEM text is damaged or holds no RSA public key"},
        {"an empty file", "", "it holds no key"},
        {"blank lines only", " \n\r\n", "it holds no key"},
        {"an even modulus", decimalOfBits(600).substr(0, 180) + "4", "its modulus is even"},
        {"a letter that is no digit", "12x4", "its first line holds no decimal or hexadecimal number alone"},
        {"a decimal number with a leading zero", "0" + files().numbers.n, "its number starts with a zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RsaPublicKeyReading reading = readRsaPublicKeyText(c.text);
        EXPECT_FALSE(reading.key);
        EXPECT_TRUE(reading.refusal.starts_with(c.refusal)) << reading.refusal;
    }
}

// Crypt takes a key text where the exponent is left out, and keeps the key
// it holds when the text is refused, saying why.
TEST_F(RsaPublicKeyTextTest, CryptAppliesAKeyTextOrSaysWhyNot)
{
    Crypt crypt;
    // An empty answer means the key was taken, and 128 bytes is a modulus of 1024 bits. The same
    // size after the refused private key shows that the earlier key is still held. With an
    // exponent given, "12x4" is judged as a decimal modulus and gets another reason than the
    // reader gives.
    EXPECT_EQ(crypt.rsaSetPublicKey(files().publicPem, ""), "");
    EXPECT_EQ(crypt.rsaGetSize(), 128);
    EXPECT_TRUE(crypt.rsaSetPublicKey(files().privatePem, "").starts_with("it is a private key"));
    EXPECT_EQ(crypt.rsaGetSize(), 128);
    EXPECT_EQ(crypt.rsaSetPublicKey("12x4", "65537"), "the modulus is not a decimal number");
}

} // namespace
