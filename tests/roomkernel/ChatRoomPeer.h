// The server side of a chat-room connection for tests, written from the wire layouts:
// it cuts the client's frames, answers with envelopes, and plays the server's part of the
// key agreement with OpenSSL (B = 5^s mod m, K = A^s mod m, AES-128 bodies).
#pragma once

#include "tests/roomkernel/LoopbackServer.h"
#include "tests/roomkernel/WireFrames.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace roomkernel_test {

// Little-endian body writer.
class Le {
public:
    Le& u8(uint64_t v) { return put(v, 1); }
    Le& u16(uint64_t v) { return put(v, 2); }
    Le& u32(uint64_t v) { return put(v, 4); }
    Le& i64(int64_t v) { return put(uint64_t(v), 8); }
    Le& text(const std::string& s) {
        u16(s.size());
        return raw(s);
    }
    // A uint32-counted text or run (the second field encoding).
    Le& dp(const std::string& s) {
        u32(s.size());
        return raw(s);
    }
    Le& raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Le& raw(const ByteVector& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    std::string str() const { return std::string(bytes.begin(), bytes.end()); }
    ByteVector bytes;

private:
    Le& put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
};

// Little-endian body reader for checking what the client sent.
class LeReader {
public:
    explicit LeReader(const std::string& body) : m_body(body.begin(), body.end()) {}
    uint64_t u(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n && m_at < m_body.size(); ++i)
            v |= uint64_t(m_body[m_at++]) << (8 * i);
        return v;
    }
    std::string text() { return raw(size_t(u(2))); }
    std::string raw(size_t n) {
        const size_t end = std::min(m_body.size(), m_at + n);
        std::string s(m_body.begin() + long(m_at), m_body.begin() + long(end));
        m_at = end;
        return s;
    }
    bool atEnd() const { return m_at == m_body.size(); }

private:
    ByteVector m_body;
    size_t m_at = 0;
};

inline uint16_t TypeOf(const std::string& body) {
    return body.size() < 2 ? 0 : uint16_t(uint8_t(body[0]) | uint8_t(body[1]) << 8);
}

class ChatRoomPeer {
public:
    ChatRoomPeer(LoopbackServer& server, int connection) : m_server(server), m_connection(connection) {}
    ~ChatRoomPeer();

    // Every body the client sent so far, in order.
    std::vector<std::string> Bodies();
    std::vector<std::string> BodiesOfType(uint16_t type);
    // Sends one message inside an envelope and a frame.
    void Send(const std::string& body);
    void SendRaw(const ByteVector& bytes) { m_server.Send(m_connection, bytes); }

    // Key agreement: answers a 5507 step 1 with a 5508 carrying B (or `override` bytes).
    bool AnswerModulus(const std::string& step1Body, const ByteVector* overrideValue = nullptr);
    // Takes the client's A from a 5507 step 2; true when the shared key is set.
    bool TakePublicValue(const std::string& step2Body);
    bool HasKey() const { return !m_key.empty(); }
    // A 5509 carrying `inner`, enciphered with the agreed key (or `key` when given).
    std::string Encrypted(const std::string& inner) const;
    const ByteVector& Key() const { return m_key; }

    int connection() const { return m_connection; }

private:
    LoopbackServer& m_server;
    int m_connection;
    uint16_t m_sequence = 0;
    ByteVector m_modulus;  // 16 bytes little-endian
    void* m_secret = nullptr;  // BIGNUM
    ByteVector m_key;
};

}  // namespace roomkernel_test
