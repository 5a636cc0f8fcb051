// The framing of reliable packets on a TCP stream: the two bytes "NL", the payload
// length as a 16-bit big-endian number, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::nl {

constexpr size_t kPacketHeaderSize = 4;
constexpr size_t kMaxPacketSize = 16384;

enum class FrameResult {
    Incomplete,  // more bytes are needed before the next packet is whole
    Packet,      // a whole packet starts the bytes
    OutOfSync,   // the bytes do not start with a valid frame header
};

// Looks at the front of bytes. For Packet, payloadLength is the packet's length;
// its payload starts kPacketHeaderSize bytes in.
FrameResult nextPacket(const uint8_t* bytes, size_t size, size_t& payloadLength);

// Writes the frame header of a payload of length bytes (at most kMaxPacketSize).
void writePacketHeader(uint8_t* header, size_t length);

}  // namespace korvane::nl
