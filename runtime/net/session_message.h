// The session messages on the wire: a 17-byte head, the payload and three bytes of
// padding, all integers 32-bit little-endian and unaligned:
//   0 magic "KRVN" | 4 type | 5 payload length L | 9 A | 13 B | 17 payload | 17+L padding
// Each message travels as one reliable packet of L + 20 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace korvane::net {

constexpr int32_t kHeadSize = 17;
constexpr int32_t kMessageOverhead = 20;  // head and padding
constexpr int32_t kMaxPayload = 2048;
constexpr int32_t kMessageBufferSize = kMaxPayload + kMessageOverhead;  // 2068
constexpr char kMagic[4] = {'K', 'R', 'V', 'N'};

enum MessageType : uint8_t {
    kRegister = 1,
    kRegistered = 2,
    kChat = 3,
    kForget = 4,
    kCountRequest = 101,
    kIdRequest = 102,
    kNameRequest = 103,
    kHello = 104,
};

// A: target id −1 means every player.
constexpr int32_t kEveryPlayer = -1;

// The registration payload: 4 unused bytes, the id (−1), the hidden flag, the name
// field, 16 unused bytes.
constexpr int32_t kRegisterPayload = 152;
constexpr int32_t kNameField = 127;
constexpr int32_t kMaxName = kNameField - 1;
constexpr int32_t kRegisterIdOffset = 4;
constexpr int32_t kRegisterHiddenOffset = 8;
constexpr int32_t kRegisterNameOffset = 9;

inline int32_t readInt32(const uint8_t* at) {
    uint32_t v = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                 static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    return static_cast<int32_t>(v);
}

inline void writeInt32(uint8_t* at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

// One whole message buffer. A received message lives in one buffer from the read
// to its last reader: the queues hand it on through a MessagePtr, never copying it.
struct Message {
    std::array<uint8_t, kMessageBufferSize> bytes{};

    uint8_t type() const { return bytes[4]; }
    int32_t length() const { return readInt32(&bytes[5]); }
    int32_t a() const { return readInt32(&bytes[9]); }
    int32_t b() const { return readInt32(&bytes[13]); }
    const uint8_t* payload() const { return &bytes[kHeadSize]; }
    uint8_t* payload() { return &bytes[kHeadSize]; }
    // The payload as a zero-terminated text (the receiver puts the zero after it).
    const char* text() const { return reinterpret_cast<const char*>(payload()); }
    int32_t payloadInt() const { return readInt32(payload()); }
    // The bytes that go on the wire.
    int32_t wireSize() const { return length() + kMessageOverhead; }

    void setA(int32_t a) { writeInt32(&bytes[9], a); }
    void setB(int32_t b) { writeInt32(&bytes[13], b); }
};

using MessagePtr = std::unique_ptr<Message>;

// A new message with the magic, type, A and B and a payload of length bytes (at
// most kMaxPayload), its padding zeroed.
Message makeMessage(uint8_t type, int32_t a, int32_t b, const void* payload = nullptr,
                    int32_t length = 0);
// A message with an int32 payload.
Message makeIntMessage(uint8_t type, int32_t a, int32_t b, int32_t value);

// The acceptance rule for received bytes: at least 20 of them, the magic first, and
// L no more than received − 20. An accepted message gets a zero byte behind its
// payload.
bool acceptMessage(Message& message, int32_t received);

}  // namespace korvane::net
