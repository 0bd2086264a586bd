// What of a server's RTMP packets may reach librtmp.
//
// librtmp decodes command and data bodies itself (in RTMP_ClientPacket and AMF_Decode) and
// trusts them: an AMF3 value crashes its decoder, a decode that fails half-way leaves its
// allocations behind, and deep nesting recurses without limit. So every such body is read
// here first, as AMF0 only:
//
//   value   := type byte, then by type
//     0x00 number       8 bytes
//     0x01 boolean      1 byte
//     0x02 string       uint16 length, that many bytes
//     0x03 object       properties, then the end (00 00 09)
//     0x05 null, 0x06 undefined
//     0x08 ECMA array   uint32 count (not trusted), properties, then the end
//     0x0A strict array uint32 count, that many values (each at least one byte)
//     0x0B date         8 bytes, int16 zone
//     0x0C long string  uint32 length, that many bytes
//   property := uint16 name length, name, value
//
// Every length is checked against the bytes left and objects nest at most kMaxDepth deep.
// Other types (references, typed objects, XML, the AMF3 switch 0x11, ...) refuse the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtmp_amf {

constexpr int kMaxDepth = 16;

// True when the body is a sequence of whole AMF0 values as above; else false with why.
bool CheckAmf0(const uint8_t* body, size_t size, std::string* reason);

// For a packet of `type` from the server, whether it may go to librtmp: AMF0 commands and
// data (0x14, 0x12) whose body passes CheckAmf0, media, and the types whose bodies librtmp
// reads as fixed fields (chunk size, abort, acknowledgement, bandwidths: 4 bytes at least;
// control: 6) when the body holds those fields. AMF3 commands,
// data and shared objects (0x11, 0x0F, 0x10), AMF0 shared objects (0x13) and unknown types
// are refused; the reason says why.
bool ServerPacketAcceptable(uint8_t type, const uint8_t* body, size_t size, std::string* reason);

}  // namespace rtmp_amf
