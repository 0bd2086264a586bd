// RSA text encryption and the base64 encoders, checked against RFC 4648 and OpenSSL's
// command line (openssl pkeyutl with a key made for the test).
#include "LumoraModel/model/RsaBase64.h"
#include "platform/foundation/Crypto.h"

#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* data;
        const char* padded;
        const char* unpadded;
    };
    // The lengths cover each remainder modulo 3. One byte left over gives two characters and "==",
    // as in Zg==, two bytes give three characters and "=", and the unpadded encoders end before
    // the equals signs.
    const Case cases[] = {
        {"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(base64EncodeWithLineBreaks(c.data), c.padded);
        EXPECT_EQ(base64EncodeBytes(c.data), c.unpadded);
        EXPECT_EQ(Base64::base64EncodedString(c.data), c.unpadded);
    }
    EXPECT_EQ(Base64::base64EncodedString("ab"), "YWI");
    EXPECT_EQ(Base64::base64EncodedString("abc"), "YWJj");
}

TEST(Base64, LineBreaks) {
    struct Case {
        std::size_t bytes;
        std::vector<std::size_t> lineLengths;  // characters before each "\r\n", then the rest
    };
    // Three bytes become four characters, so 57 bytes fill a line of 76. The break follows a full
    // group, which is why 57 bytes end in one while 56, also 76 characters with the padding, do
    // not. For 128 bytes there are 172 characters: 76, 76 and 20.
    const Case cases[] = {
        {57, {76, 0}},     // one full line, broken also at the very end
        {58, {76, 4}},     // the last group carries no break
        {114, {76, 76, 0}},
        {128, {76, 76, 20}},
        {56, {76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string encoded = base64EncodeWithLineBreaks(std::string(c.bytes, '\xA5'));
        std::vector<std::size_t> lengths;
        std::size_t start = 0;
        for (std::size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2)
            lengths.push_back(end - start);
        // What follows the last break is counted too, so a text that ends in a break gets a final
        // 0.
        lengths.push_back(encoded.size() - start);
        EXPECT_EQ(lengths, c.lineLengths);
        EXPECT_EQ(*foundation::base64Decode(encoded), std::string(c.bytes, '\xA5'));
    }
    const std::string hundred = base64EncodeBytes(std::string(100, 'x'));
    // 33 full groups give 132 characters and the one byte left over gives two more, with no
    // padding.
    EXPECT_EQ(hundred.size(), 134u);
    EXPECT_EQ(hundred.find_first_of("=\r\n"), std::string::npos);
}

// Each test gets its own folder with a fresh key pair. The code under test encrypts with the
// public half, and the openssl command deciphers with the private half, so the result is judged by
// a separate program.
class RsaWithTestKey : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a string
        // that can be changed. It returns a pointer into that same buffer, and folder_ copies the
        // name.
        std::string pattern = (fs::temp_directory_path() / "lumora-rsa-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        privateKey_ = folder_ / "private.pem";
        publicKey_ = folder_ / "public.pem";
        // A 1024-bit key makes blocks of 128 bytes, the length the tests below count on. A failed
        // assertion in SetUp keeps the test body from running without a key.
        ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + privateKey_.string()), 0);
        ASSERT_EQ(run("openssl pkey -in " + privateKey_.string() + " -pubout -out " + publicKey_.string()), 0);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    static int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

    // The raw block that `encrypted` (base64 with line breaks) deciphers to with `key`.
    std::string decipher(const std::string& encrypted, const fs::path& key) {
        auto bytes = foundation::base64Decode(encrypted);
        // Failures come back as a text in place of the plain block, so the caller's comparison
        // fails and prints the reason.
        if (!bytes) return "<no base64>";
        model_test::writeFile(folder_ / "cipher.bin", *bytes);
        // With padding mode none, openssl returns the whole block, including the zeros after the
        // text. The tests need them to check how the block was filled.
        if (run("openssl pkeyutl -decrypt -inkey " + key.string() + " -pkeyopt rsa_padding_mode:none -in " +
                (folder_ / "cipher.bin").string() + " -out " + (folder_ / "plain.bin").string()) != 0)
            return "<openssl failed>";
        return model_test::readFile(folder_ / "plain.bin");
    }

    fs::path folder_, privateKey_, publicKey_;
};

TEST_F(RsaWithTestKey, OpensslDecipherGivesTheTextAndZeros) {
    // The 128-byte text fills the block exactly and leaves no room for zeros. Its leading 61 is
    // below the top byte of a 1024-bit modulus, which is at least 80, so the number is small
    // enough to encrypt.
    for (const std::string& text : std::vector<std::string>{"secret", "p@ss word+/=", std::string(128, 'a')}) {
        SCOPED_TRACE(text);
        auto encrypted = rsaPublicEncryptBase64(publicKey_.string(), text);
        ASSERT_TRUE(encrypted.ok()) << encrypted.error();
        EXPECT_EQ(encrypted->size(), 176u);  // 172 characters and two line breaks
        EXPECT_EQ(encrypted->substr(76, 2), "\r\n");
        EXPECT_EQ(encrypted->substr(154, 2), "\r\n");
        std::string expected = text;
        // The text sits at the front of the block and the zeros behind it: "secret" is followed by
        // 122 of them.
        expected.resize(128, '\0');
        EXPECT_EQ(decipher(*encrypted, privateKey_), expected);
        EXPECT_EQ(*rsaPublicEncryptBase64(publicKey_.string(), text), *encrypted);  // no random padding
    }
}

TEST_F(RsaWithTestKey, RefusalsSayWhy) {
    model_test::writeFile(folder_ / "garbage.pem", "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n");
    struct Case {
        const char* what;
        std::string path;
        std::string text;
        const char* reason;
    };
    // The first row is one byte over the 128-byte block. In the last row the length fits, but 128
    // bytes of FF are the largest 1024-bit number and cannot be below the modulus, so the refusal
    // comes from the RSA step.
    const Case cases[] = {
        {"text longer than the key", publicKey_.string(), std::string(129, 'a'), "longer than the 128-byte key"},
        {"empty text", publicKey_.string(), "", "nothing to encrypt"},
        {"no path", "", "x", "no key file"},
        {"missing key file", (folder_ / "absent.pem").string(), "x", "public key"},
        {"no key in the file", (folder_ / "garbage.pem").string(), "x", "public key"},
        {"number not below the modulus", publicKey_.string(), std::string(128, '\xFF'), "RSA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = rsaPublicEncryptBase64(c.path, c.text);
        // This stops a case that was wrongly accepted, because error() is read next.
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
    }
}

TEST_F(RsaWithTestKey, BundledKeyPairsWithTheServicesPrivateKey) {
    const fs::path bundled = model_test::sourceResources() / "pubkeynew.cer";
    // LUMORA_SOURCE_DIR must be set for this test, as the path of the private half starts from it.
    const fs::path privateHalf = fs::path(std::getenv("LUMORA_SOURCE_DIR")) / "peers/keys/pubkeynew-private.pem";
    // Every UTF-8 text fits under the bundled key's modulus, so no password is refused.
    const std::string text = "密码\xF4\x8F\xBF\xBF";
    auto encrypted = rsaPublicEncryptBase64(bundled.string(), text);
    ASSERT_TRUE(encrypted.ok()) << encrypted.error();
    std::string expected = text;
    expected.resize(128, '\0');
    EXPECT_EQ(decipher(*encrypted, privateHalf), expected);
}

}  // namespace
