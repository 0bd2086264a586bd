/*
 * Checks MD5, hex, base64 and unpadded RSA encryption against published vectors, hand-counted
 * sizes and the openssl command. The first three are plain calls with tables of input and expected
 * output, including malformed input that must be refused. The RSA tests share a folder of keys
 * that is generated once for the suite, so openssl must be on the path. They encrypt with the code
 * under test and decrypt with the tool, so an error of our own cannot cancel itself out.
 */
#include "platform/foundation/Crypto.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace foundation {
namespace {

TEST(Md5Test, Rfc1321Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(md5Hex(c.input), c.digest) << c.input;
    // md5 returns the raw digest. Its first byte matches the leading "90" of the hex digest for
    // "abc" above.
    EXPECT_EQ(md5("abc")[0], 0x90);
    // Bytes, not a C string: a NUL inside counts.
    EXPECT_NE(md5Hex(std::string("a\0b", 3)), md5Hex("a"));
}

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
    // 0x00 and 0x0f need a leading zero in the text, and the other bytes bring in letters, where
    // the case matters.
    const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0x7a, 0xa5, 0xff};
    EXPECT_EQ(hexEncode(bytes), "000f7aa5ff");
    EXPECT_EQ(hexEncode({}), "");
    EXPECT_EQ(hexDecode("000f7aa5ff"), bytes);
    EXPECT_EQ(hexDecode("000F7AA5FF"), bytes);
    // Empty text is a valid encoding of no bytes, so the result holds an empty vector and is not a
    // refusal.
    EXPECT_EQ(hexDecode(""), std::vector<std::uint8_t>());
    // In turn: an odd number of digits twice, a letter beyond f, a leading space and a 0x prefix.
    // Nothing is skipped or guessed.
    for (const char* bad : {"0", "abc", "0g", " 00", "0x00"}) EXPECT_FALSE(hexDecode(bad)) << bad;
}

TEST(Base64Test, Rfc4648Vectors) {
    // The lengths cover each remainder of three: one byte left over gives two characters and "==",
    // two bytes give three and "=". The bytes FB FF split into the six-bit values 62, 63 and 60,
    // which brings in "+" and "/".
    struct Case {
        const char* data;
        const char* padded;
        const char* unpadded;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"ab", "YWI=", "YWI"},
        {"\xFB\xFF", "+/8=", "+/8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64Encode(c.data), c.padded) << c.data;
        EXPECT_EQ(base64Encode(c.data, {.padding = false}), c.unpadded) << c.data;
        EXPECT_EQ(base64Decode(c.padded).value(), c.data) << c.padded;
        // The decoder takes text without padding as well; the number of characters left over tells
        // how many bytes follow.
        EXPECT_EQ(base64Decode(c.unpadded).value(), c.data) << c.unpadded;
    }
}

// Makes n predictable bytes. The factor 7 is odd, so the first 256 values all differ, and from i =
// 18 (7 * 18 + 3 = 129) they leave the ASCII range.
std::string bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 3));
    return s;
}

TEST(Base64Test, MimeLinesBreakAfterEveryFullLine) {
    // A line break follows 57 full input bytes, not simply 76 characters. Both 57 and 56 bytes
    // give 19 groups of four, which is 76 characters, but only the first gets a CRLF. 128 bytes
    // give 43 groups or 172 characters, with breaks after 76 and 152 and none after the last 20.
    struct Case {
        std::size_t inputBytes;
        std::vector<std::size_t> breaksAfter;  // characters of base64 before each CRLF
        std::size_t characters;                // base64 characters without the CRLFs
    } cases[] = {
        {57, {76}, 76},            // one full line: CRLF also at the very end
        {56, {}, 76},              // 18 groups and a padded one: no CRLF
        {114, {76, 152}, 152},
        {128, {76, 152}, 172},     // a 1024-bit RSA block
        {1, {}, 4},
    };
    for (const Case& c : cases) {
        std::string data = bytes(c.inputBytes);
        std::string text = base64Encode(data, {.padding = true, .lineLength = 76});
        std::vector<std::size_t> breaks;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Records how many base64 characters came before each CRLF. The extra ++i steps over
            // the line feed, so neither character of the pair is counted.
            if (text.compare(i, 2, "\r\n") == 0) {
                breaks.push_back(characters);
                ++i;
            } else {
                ++characters;
            }
        }
        EXPECT_EQ(breaks, c.breaksAfter) << c.inputBytes;
        EXPECT_EQ(characters, c.characters) << c.inputBytes;
        EXPECT_EQ(base64Decode(text).value(), data) << c.inputBytes;
    }
    // Without line length: one line, whatever the size.
    std::string oneLine = base64Encode(bytes(100), {.padding = false});
    // 100 bytes are 33 groups of three and one byte: 33 * 4 + 2 = 134 characters without padding.
    EXPECT_EQ(oneLine.size(), 134u);
    EXPECT_EQ(oneLine.find('\n'), std::string::npos);
}

TEST(Base64Test, DecodingRefusesMalformedText) {
    // White space is skipped at both ends and in the middle of the text.
    EXPECT_EQ(base64Decode(" Zm9v\r\nYmFy \t").value(), "foobar");
    // A foreign character, a single leftover character (six bits cannot make a byte), padding at
    // the front or in the middle, too little or too much padding, text after the padding, and a
    // byte outside ASCII.
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "=Zm9", "Zm=9", "Zg=", "Zg===", "Zm9v=", "Zg==Zg==", "Zm\x80v"}) {
        auto decoded = base64Decode(bad);
        EXPECT_FALSE(decoded) << bad;
        EXPECT_FALSE(decoded.error().empty()) << bad;
    }
}

// Keys made with the openssl command for this run.
class RsaTest : public testing::Test {
protected:
    // Runs once for the whole suite, because making keys is slow. The tests only read these files.
    static void SetUpTestSuite() {
        // The process id keeps test runs that go on at the same time out of each other's folder.
        dir_ = new std::string(testing::TempDir() + "rsa_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(*dir_);
        run("openssl genrsa -out " + path("key.pem") + " 1024");
        run("openssl rsa -in " + path("key.pem") + " -pubout -out " + path("pub.pem"));
        // The certificate is made from key.pem, so it carries the same public key as pub.pem. The
        // -subj option keeps openssl from asking questions.
        run("openssl req -new -x509 -key " + path("key.pem") + " -subj /CN=test -days 2 -out " + path("cert.pem"));
        run("openssl genrsa -out " + path("key2048.pem") + " 2048");
        run("openssl rsa -in " + path("key2048.pem") + " -pubout -out " + path("pub2048.pem"));
        // An elliptic curve key is valid PEM but not RSA, which is needed for one of the refusals.
        run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + path("ec.pem"));
        run("openssl pkey -in " + path("ec.pem") + " -pubout -out " + path("ecpub.pem"));
    }
    static void TearDownTestSuite() {
        // The folder goes first, while dir_ still holds its name.
        std::filesystem::remove_all(*dir_);
        delete dir_;
    }

    static std::string path(const std::string& name) { return *dir_ + "/" + name; }
    // Returns void because ASSERT_EQ needs that. A failure is recorded but ends only this
    // function, so the caller carries on.
    static void run(const std::string& command) {
        ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    static void write(const std::string& name, const std::string& data) {
        std::ofstream(path(name), std::ios::binary) << data;
    }

    // Decrypts with openssl and the private key: raw RSA, no padding.
    static std::string opensslDecrypt(const std::string& key, const std::string& cipher) {
        // The two working files have fixed names and are overwritten by each call.
        write("cipher.bin", cipher);
        // With padding mode none, openssl returns the whole block, including the zero bytes at its
        // end, so the result can be compared with the full plain text.
        run("openssl pkeyutl -decrypt -inkey " + path(key) + " -pkeyopt rsa_padding_mode:none -in " +
            path("cipher.bin") + " -out " + path("plain.bin"));
        return read("plain.bin");
    }

    static std::string* dir_;
};

std::string* RsaTest::dir_ = nullptr;

// Puts the text at the start and fills the rest with zero bytes; a text longer than the block is
// cut off.
std::string block(const std::string& text, std::size_t size) {
    std::string b(size, '\0');
    b.replace(0, std::min(text.size(), size), text.substr(0, size));
    return b;
}

TEST_F(RsaTest, RawEncryptionDecryptsWithThePrivateKey) {
    auto key = RsaPublicKey::fromPemFile(path("pub.pem"));
    ASSERT_TRUE(key) << key.error();
    ASSERT_EQ(key->size(), 128u);
    // The block has to be a number below the modulus. Its first byte is 'p' (0x70), while the top
    // bit of a 1024-bit modulus is set, so it always fits.
    const std::string plain = block("p@ssw0rd \xE4\xB8\xAD", 128);
    auto cipher = key->encryptRaw(plain);
    ASSERT_TRUE(cipher) << cipher.error();
    EXPECT_EQ(cipher->size(), 128u);
    EXPECT_NE(*cipher, plain);
    EXPECT_EQ(opensslDecrypt("key.pem", *cipher), plain);
    // No random padding: the same block always gives the same text.
    EXPECT_EQ(key->encryptRaw(plain).value(), *cipher);

    auto fromCertificate = RsaPublicKey::fromPem(read("cert.pem"));
    ASSERT_TRUE(fromCertificate) << fromCertificate.error();
    // Without random padding the same key gives the same cipher text, so equality shows that the
    // certificate yielded the right key.
    EXPECT_EQ(fromCertificate->encryptRaw(plain).value(), *cipher);

    auto big = RsaPublicKey::fromPem(read("pub2048.pem"));
    ASSERT_TRUE(big) << big.error();
    ASSERT_EQ(big->size(), 256u);
    const std::string plain2048 = block("chunk of a payment message", 256);
    EXPECT_EQ(opensslDecrypt("key2048.pem", big->encryptRaw(plain2048).value()), plain2048);
}

TEST_F(RsaTest, RefusesBlocksThatDoNotFitTheKey) {
    auto key = RsaPublicKey::fromPemFile(path("pub.pem"));
    ASSERT_TRUE(key);
    // Raw encryption neither pads nor splits, so each length but 128 is refused. 128 bytes of 0xFF
    // have the right length but are the number 2^1024 - 1, which no 1024-bit modulus exceeds.
    struct Case {
        std::string block;
        const char* reasonHas;
    } cases[] = {
        {std::string(127, 'a'), "exactly 128"},
        {std::string(129, 'a'), "exactly 128"},
        {std::string(), "exactly 128"},
        {std::string(128, '\xFF'), "RSA encryption failed"},  // not below the modulus
    };
    for (const Case& c : cases) {
        auto cipher = key->encryptRaw(c.block);
        EXPECT_FALSE(cipher) << c.block.size();
        EXPECT_NE(cipher.error().find(c.reasonHas), std::string::npos) << cipher.error();
    }
}

TEST_F(RsaTest, RefusesWhatIsNotAnRsaPublicKey) {
    // Each reason belongs to a different stage: no usable PEM block, a key of another kind, and a
    // certificate frame whose contents do not parse. The first 100 characters of pub.pem have the
    // opening line but lack the closing one.
    struct Case {
        std::string pem;
        const char* reasonHas;
    } cases[] = {
        {"", "no PEM public key"},
        {"not a key", "no PEM public key"},
        {read("ecpub.pem"), "not an RSA key"},
        {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "certificate"},
        {read("pub.pem").substr(0, 100), "no PEM public key"},
    };
    for (const Case& c : cases) {
        auto key = RsaPublicKey::fromPem(c.pem);
        EXPECT_FALSE(key) << c.pem;
        EXPECT_NE(key.error().find(c.reasonHas), std::string::npos) << key.error();
    }
    auto missing = RsaPublicKey::fromPemFile(path("absent.pem"));
    EXPECT_FALSE(missing);
    // A file that cannot be opened gets its own message, distinct from one that holds no key.
    EXPECT_NE(missing.error().find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace foundation
