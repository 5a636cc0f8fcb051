// A received TCP stream, cut into reads of the sizes the input chooses, goes through
// the deframer exactly as a packet socket reads it, and every packet through the
// session's acceptance rule. Held to a plain model:
//   deframer    a packet is "NL", a 16-bit big-endian length of at most 16384 and
//               that many bytes; the first header that breaks this stops the stream
//   acceptance  at least 20 bytes, "KRVN" first, L no more than received - 20;
//               an accepted payload is followed by a zero byte
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/net/nl_packet.h"
#include "runtime/net/session_message.h"

namespace {

using namespace korvane;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "packet fuzz: %s\n", what);
        std::abort();
    }
}

// The model's packets of the whole stream; stops at the first bad header.
std::vector<std::vector<uint8_t>> modelPackets(const std::vector<uint8_t>& s, bool& outOfSync) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    outOfSync = false;
    while (at < s.size()) {
        if (s[at] != 'N' || (at + 1 < s.size() && s[at + 1] != 'L')) {
            outOfSync = true;
            break;
        }
        if (at + 4 > s.size()) break;
        size_t length = s[at + 2] * 256u + s[at + 3];
        if (length > 16384) {
            outOfSync = true;
            break;
        }
        if (at + 4 + length > s.size()) break;
        out.emplace_back(s.begin() + at + 4, s.begin() + at + 4 + length);
        at += 4 + length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<uint8_t> cuts = in.ConsumeBytes<uint8_t>(8);
    std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();
    bool modelOutOfSync = false;
    std::vector<std::vector<uint8_t>> expected = modelPackets(stream, modelOutOfSync);

    // Reads of varying sizes, as the socket delivers them.
    std::vector<uint8_t> buffer;
    size_t fed = 0, start = 0, cut = 0, packets = 0;
    bool outOfSync = false;
    while (!outOfSync) {
        size_t length = 0;
        nl::FrameResult r = nl::nextPacket(buffer.data() + start, buffer.size() - start, length);
        if (r == nl::FrameResult::OutOfSync) {
            outOfSync = true;
            break;
        }
        if (r == nl::FrameResult::Packet) {
            check(packets < expected.size(), "more packets than the model");
            const uint8_t* payload = buffer.data() + start + nl::kPacketHeaderSize;
            check(length == expected[packets].size() &&
                      std::memcmp(payload, expected[packets].data(), length) == 0,
                  "packet differs from the model");
            ++packets;
            start += nl::kPacketHeaderSize + length;

            // The session reads a packet into one message buffer.
            if (length <= static_cast<size_t>(net::kMessageBufferSize)) {
                net::Message m;
                std::memcpy(m.bytes.data(), payload, length);
                int32_t received = static_cast<int32_t>(length);
                bool accepted = net::acceptMessage(m, received);
                int32_t l = length >= 9 ? net::readInt32(payload + 5) : -1;
                bool modelAccepts = received >= 20 && std::memcmp(payload, "KRVN", 4) == 0 &&
                                    l >= 0 && l <= received - 20;
                check(accepted == modelAccepts, "acceptance differs from the model");
                if (accepted) {
                    check(m.length() == l && m.payload()[l] == 0, "payload not terminated");
                    check(m.wireSize() <= received, "message larger than what arrived");
                }
            }
            continue;
        }
        if (fed == stream.size()) break;
        size_t step = cuts.empty() ? 1 : cuts[cut++ % cuts.size()] % 64 + 1;
        step = std::min(step, stream.size() - fed);
        buffer.insert(buffer.end(), stream.begin() + fed, stream.begin() + fed + step);
        fed += step;
    }
    check(packets == expected.size(), "fewer packets than the model");
    check(outOfSync == modelOutOfSync, "out of step differs from the model");

    // Framing a payload gives back exactly that payload.
    if (stream.size() <= nl::kMaxPacketSize) {
        std::vector<uint8_t> framed(nl::kPacketHeaderSize + stream.size());
        nl::writePacketHeader(framed.data(), stream.size());
        if (!stream.empty()) std::memcpy(framed.data() + 4, stream.data(), stream.size());
        size_t length = 0;
        check(nl::nextPacket(framed.data(), framed.size(), length) == nl::FrameResult::Packet &&
                  length == stream.size(),
              "a framed payload does not come back");
    }
    return 0;
}
