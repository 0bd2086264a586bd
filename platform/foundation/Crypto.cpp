/*
 * Converts bytes to and from hex and base64, computes MD5 digests and performs raw RSA public-key
 * encryption, using OpenSSL for the last two. The decoders return a failure instead of partial
 * output. An RsaPublicKey comes from fromPem or fromPemFile, owns its OpenSSL key and encrypts
 * blocks of exactly size() bytes. fromPem and encryptRaw empty the thread's OpenSSL error queue
 * first, so the detail added to a failure comes from their own calls.
 */
#include "platform/foundation/Crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace foundation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The OpenSSL error queue of this thread as one line, emptied.
std::string takeOpenSslErrors() {
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 once the queue is empty, so causes
    // appear in the order they were raised.
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

std::string withDetail(std::string what) {
    std::string detail = takeOpenSslErrors();
    if (!detail.empty()) what += " (" + detail + ")";
    return what;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '=' and white space also give -1 here; base64Decode handles them before calling.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        ERR_clear_error();
    return digest;
}

std::string md5Hex(std::string_view bytes) { return hexEncode(md5(bytes)); }

std::string hexEncode(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high half comes first: 0xA7 becomes "a7".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
    // Two digits make a byte, so an odd count is refused; empty text is valid and gives an empty
    // vector.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4F" gives 4 * 16 + 15 = 79.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

std::string base64Encode(std::string_view bytes, Base64Options options) {
    std::string out;
    // Every started group of three bytes needs four characters: 5 bytes give (5 + 2) / 3 * 4 = 8.
    // The line-break part is an estimate; too small a reserve costs only a reallocation.
    out.reserve((bytes.size() + 2) / 3 * 4 + (options.lineLength ? bytes.size() / 24 + 2 : 0));
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t lineUsed = 0;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form a 24-bit number cut into four 6-bit indexes: "Man" is 0x4D616E, giving
        // 19, 22, 5, 46 and so "TWFu".
        std::uint32_t v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
        lineUsed += 4;
        // Breaks fall only between whole groups, so a lineLength of 10 breaks after 12 characters.
        // A full last line gets one too: 57 bytes at length 76 end in a line break.
        if (options.lineLength && lineUsed >= options.lineLength) {
            out += "\r\n";
            lineUsed = 0;
        }
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" is 0x4D0000, giving 19 and 16, so "TQ" and then
        // "==" if padding is on.
        std::uint32_t v = s[i] << 16;
        if (rest == 2) v |= s[i + 1] << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63]);
        if (options.padding) out.append(rest == 2 ? "=" : "==");
    }
    return out;
}

Outcome<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    int count = 0;      // characters in the current group
    int padding = 0;    // '=' seen
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            // Padding needs two or three characters in the open group and may not take it past
            // four: "TQ==" passes, while a third '=' or one after a complete group is refused.
            if (count < 2 || count + padding >= 4)
                return Outcome<std::string>::failure("misplaced '=' at offset " + std::to_string(i));
            ++padding;
            continue;
        }
        int v = base64Value(c);
        if (v < 0) return Outcome<std::string>::failure("invalid base64 character at offset " + std::to_string(i));
        if (padding) return Outcome<std::string>::failure("data after '=' at offset " + std::to_string(i));
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            // The casts keep the low 8 bits, so each shift picks one byte of the 24.
            out.push_back(static_cast<char>(accumulator >> 16));
            out.push_back(static_cast<char>(accumulator >> 8));
            out.push_back(static_cast<char>(accumulator));
            accumulator = 0;
            count = 0;
        }
    }
    // Padding may be left out entirely, but once begun it must complete the group: "TQ" is
    // accepted, "TQ=" is not.
    if (padding && count + padding != 4) return Outcome<std::string>::failure("incomplete padding");
    // One character carries 6 bits, too few for a byte.
    if (count == 1) return Outcome<std::string>::failure("truncated base64 (one character left over)");
    // Two characters hold 12 bits, of which the top 8 are the byte. The low 4 are dropped
    // unchecked, so "TR" decodes to "M" just as "TQ" does.
    if (count == 2) {
        out.push_back(static_cast<char>(accumulator >> 4));
    } else if (count == 3) {
        // Three characters hold 18 bits: two bytes and 2 spare bits that are dropped.
        out.push_back(static_cast<char>(accumulator >> 10));
        out.push_back(static_cast<char>(accumulator >> 2));
    }
    return Outcome<std::string>::success(std::move(out));
}

// Owns the OpenSSL key. EVP_PKEY_free accepts null, so a Key that was never filled can be
// destroyed on fromPem's failure paths.
struct RsaPublicKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

RsaPublicKey::RsaPublicKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
// The moves and the destructor are defined after Key because unique_ptr needs the complete type to
// delete it. A moved-from object has no Key, so size and encryptRaw must not be called on it.
RsaPublicKey::RsaPublicKey(RsaPublicKey&&) noexcept = default;
RsaPublicKey& RsaPublicKey::operator=(RsaPublicKey&&) noexcept = default;
RsaPublicKey::~RsaPublicKey() = default;

Outcome<RsaPublicKey> RsaPublicKey::fromPem(std::string_view pem) {
    ERR_clear_error();
    auto key = std::make_unique<Key>();
    // The certificate marker decides the parser: text holding both a certificate and a bare public
    // key is read as a certificate.
    const bool isCertificate = pem.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos;
    // BIO_new_mem_buf takes an int length, so larger text must be refused before the cast. The BIO
    // reads pem in place, which therefore has to stay alive until BIO_free.
    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Outcome<RsaPublicKey>::failure("PEM text too large");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return Outcome<RsaPublicKey>::failure(withDetail("out of memory"));
    if (isCertificate) {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (certificate) {
            // X509_get_pubkey returns a reference of its own, so the key outlives the certificate
            // freed next.
            key->pkey = X509_get_pubkey(certificate);
            X509_free(certificate);
        }
    } else {
        key->pkey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    }
    BIO_free(bio);
    if (!key->pkey)
        return Outcome<RsaPublicKey>::failure(
            withDetail(isCertificate ? "no readable certificate in the PEM text" : "no PEM public key found"));
    // Other key types parse without error but cannot serve encryptRaw, so they are refused here.
    if (!EVP_PKEY_is_a(key->pkey, "RSA")) {
        ERR_clear_error();
        return Outcome<RsaPublicKey>::failure("the key is not an RSA key");
    }
    return Outcome<RsaPublicKey>::success(RsaPublicKey(std::move(key)));
}

Outcome<RsaPublicKey> RsaPublicKey::fromPemFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Outcome<RsaPublicKey>::failure("cannot open key file " + path);
    std::ostringstream content;
    content << file.rdbuf();
    // An empty file gets this far and is refused by fromPem as holding no key.
    return fromPem(content.str());
}

// For RSA this is the modulus length in bytes, 256 for a 2048-bit key.
std::size_t RsaPublicKey::size() const {
    int bytes = EVP_PKEY_get_size(key_->pkey);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

Outcome<std::string> RsaPublicKey::encryptRaw(std::string_view block) const {
    const std::size_t n = size();
    // Without padding the block must be as long as the modulus. Its value must also be below the
    // modulus, or EVP_PKEY_encrypt fails.
    if (block.size() != n)
        return Outcome<std::string>::failure("raw RSA needs exactly " + std::to_string(n) + " bytes, got " +
                                             std::to_string(block.size()));
    ERR_clear_error();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_->pkey, nullptr);
    if (!ctx) return Outcome<std::string>::failure(withDetail("cannot set up RSA"));
    std::string out(n, '\0');
    std::size_t outLength = out.size();
    // The steps stop at the first failure, and the context is freed either way before the result
    // is examined.
    bool done = EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
                EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLength,
                                 reinterpret_cast<const unsigned char*>(block.data()), block.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!done) return Outcome<std::string>::failure(withDetail("RSA encryption failed"));
    // outLength went in as the buffer's capacity and came back as the number of bytes written.
    out.resize(outLength);
    return Outcome<std::string>::success(std::move(out));
}

}  // namespace foundation
