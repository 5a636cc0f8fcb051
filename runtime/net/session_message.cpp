/*
 * Builds session messages in a zeroed fixed-size buffer and checks received ones before their
 * fields are used.
 */
#include "runtime/net/session_message.h"

namespace korvane::net {

Message makeMessage(uint8_t type, int32_t a, int32_t b, const void* payload, int32_t length) {
    Message m;
    std::memcpy(m.bytes.data(), kMagic, sizeof kMagic);
    m.bytes[4] = type;
    writeInt32(&m.bytes[5], length);
    m.setA(a);
    m.setB(b);
    // Skipped for an empty payload, whose pointer may be null.
    if (length > 0) std::memcpy(m.payload(), payload, static_cast<size_t>(length));
    return m;
}

Message makeIntMessage(uint8_t type, int32_t a, int32_t b, int32_t value) {
    uint8_t payload[4];
    writeInt32(payload, value);
    return makeMessage(type, a, b, payload, sizeof payload);
}

bool acceptMessage(Message& message, int32_t received) {
    if (received < kMessageOverhead || received > kMessageBufferSize) return false;
    if (std::memcmp(message.bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    int32_t length = message.length();
    // 30 received bytes allow a length of at most 10.
    if (length < 0 || length > received - kMessageOverhead) return false;
    // Always fits: the longest payload, 2048 bytes, puts the zero at 2065 of 2068.
    message.payload()[length] = 0;
    return true;
}

}  // namespace korvane::net
