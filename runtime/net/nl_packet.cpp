#include "runtime/net/nl_packet.h"

namespace korvane::nl {

FrameResult nextPacket(const uint8_t* bytes, size_t size, size_t& payloadLength) {
    // A header is judged as far as it has arrived, so a stream out of step is
    // caught without waiting for bytes that may never come.
    if (size >= 1 && bytes[0] != 'N') return FrameResult::OutOfSync;
    if (size >= 2 && bytes[1] != 'L') return FrameResult::OutOfSync;
    if (size < kPacketHeaderSize) return FrameResult::Incomplete;
    size_t length = (static_cast<size_t>(bytes[2]) << 8) | bytes[3];
    if (length > kMaxPacketSize) return FrameResult::OutOfSync;
    if (size < kPacketHeaderSize + length) return FrameResult::Incomplete;
    payloadLength = length;
    return FrameResult::Packet;
}

void writePacketHeader(uint8_t* header, size_t length) {
    header[0] = 'N';
    header[1] = 'L';
    header[2] = static_cast<uint8_t>(length >> 8);
    header[3] = static_cast<uint8_t>(length & 0xff);
}

}  // namespace korvane::nl
