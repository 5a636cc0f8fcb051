/*
 * Forwards chat frames between TCP connections on loopback from one poll loop, and gives the
 * client, echo and sink that talk through it. The relay answers each accepted connection with its
 * id, then passes on the frames it accepts byte for byte, choosing the target connection from the
 * frame's head. A Client must read that id before it can send, because the relay drops frames
 * whose sender is not the connection's own id. Both ends cut the byte stream into frames with
 * FrameReader, which hands out pointers into its own buffer, so a frame has to be used before the
 * next fill.
 */
#include "bench/net/plain_relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/net/nl_packet.h"
#include "runtime/net/session_message.h"
#include "tests/support/loopback.h"

namespace korvane::bench::plain {

namespace {

// The session's layout: a frame header, then magic, type, L, target A, sender B,
// the text and padding.
constexpr size_t kFrameHeader = nl::kPacketHeaderSize;
constexpr size_t kHead = net::kHeadSize;
constexpr size_t kPadding = net::kMessageOverhead - net::kHeadSize;
constexpr size_t kLargestFrame = kFrameHeader + net::kMessageBufferSize;

// The frame of a chat message; gives its size.
size_t writeChat(uint8_t* frame, int32_t target, int32_t sender, const char* text, size_t size) {
    // The length in the frame header leaves out the header itself; the returned size includes it.
    size_t length = kHead + size + kPadding;
    nl::writePacketHeader(frame, length);
    uint8_t* m = frame + kFrameHeader;
    std::memcpy(m, net::kMagic, sizeof net::kMagic);
    m[4] = net::kChat;
    net::writeInt32(m + 5, static_cast<int32_t>(size));
    net::writeInt32(m + 9, target);
    net::writeInt32(m + 13, sender);
    std::memcpy(m + kHead, text, size);
    std::memset(m + kHead + size, 0, kPadding);
    return kFrameHeader + length;
}

int32_t targetOf(const uint8_t* frame) {
    return net::readInt32(frame + kFrameHeader + 9);
}

int32_t senderOf(const uint8_t* frame) {
    return net::readInt32(frame + kFrameHeader + 13);
}

bool sendAll(int fd, const void* bytes, size_t size) {
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        // send may accept only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Turns off Nagle's algorithm, which could hold a small frame back until earlier data is
// acknowledged and so distort the round-trip times.
void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void announce(int id) {
    std::printf("ready %d\n", id);
    // Standard output to a pipe is fully buffered, and the starting process waits for this line.
    std::fflush(stdout);
}

// Waits until fd has bytes; false when standard input closed first.
bool waitForBytes(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        if (::poll(p, 2, -1) < 0) return false;
        // Tested before fd, so a closed input ends the role even while messages are waiting.
        // Readable input counts as closing too.
        if (p[1].revents != 0) return false;
        if (p[0].revents != 0) return true;
    }
}

// The size of the whole frame at the front of bytes, or 0 when it is not all there.
size_t wholeFrame(const uint8_t* bytes, size_t have) {
    size_t length = 0;
    if (nl::nextPacket(bytes, have, length) != nl::FrameResult::Packet) return 0;
    return kFrameHeader + length;
}

}  // namespace

bool FrameReader::hasFrame() const {
    return wholeFrame(bytes_ + start_, end_ - start_) > 0;
}

// Gives a pointer into the buffer, not a copy; the frame stays valid until the next fill, which
// may move or overwrite it.
bool FrameReader::take(const uint8_t*& frame, size_t& size) {
    size = wholeFrame(bytes_ + start_, end_ - start_);
    if (size == 0) return false;
    frame = bytes_ + start_;
    start_ += size;
    return true;
}

bool FrameReader::fill(int fd) {
    if (start_ > 0) {
        // Callers take every whole frame before they fill, so only the incomplete tail is moved to
        // the front to make room.
        std::memmove(bytes_, bytes_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    ssize_t n = ::recv(fd, bytes_ + end_, kCapacity - end_, 0);
    if (n <= 0) return false;
    end_ += static_cast<size_t>(n);
    return true;
}

bool FrameReader::next(int fd, const uint8_t*& frame, size_t& size) {
    while (!take(frame, size)) {
        if (!fill(fd)) return false;
    }
    return true;
}

int runRelay(int port) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = testing::loopbackAddress(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 1;
    ::listen(listener, 16);
    announce(0);
    // Connection i has id i + 1; polls[0] is standard input, polls[1] the listener.
    std::vector<pollfd> polls = {{0, POLLIN, 0}, {listener, POLLIN, 0}};
    std::vector<int> connections;
    std::vector<std::unique_ptr<FrameReader>> readers;
    for (;;) {
        if (::poll(polls.data(), polls.size(), -1) < 0) return 1;
        if (polls[0].revents != 0) return 0;
        if (polls[1].revents != 0) {
            int fd = ::accept(listener, nullptr, nullptr);
            setNoDelay(fd);
            connections.push_back(fd);
            readers.push_back(std::make_unique<FrameReader>());
            polls.push_back({fd, POLLIN, 0});
            // A frame header announcing 4 bytes, then the id: 8 bytes in all, the size the Client
            // constructor checks for. The connection is already in the list, so the first one gets
            // id 1.
            uint8_t hello[8] = {'N', 'L', 0, 4};
            net::writeInt32(hello + 4, static_cast<int32_t>(connections.size()));
            sendAll(fd, hello, sizeof hello);
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            // A connection accepted in this pass was added with revents 0 and waits for the next
            // poll.
            if (polls[i + 2].revents == 0) continue;
            if (!readers[i]->fill(connections[i])) {
                // The entry keeps its place in all three lists, since ids are positions and
                // erasing it would renumber later connections.
                polls[i + 2].fd = -1;  // gone: poll skips it from now on
                continue;
            }
            // Frames that follow each other to the same target go out in one send.
            const uint8_t* run = nullptr;
            size_t runSize = 0;
            int runFd = -1;
            const uint8_t* frame;
            size_t size;
            while (readers[i]->take(frame, size)) {
                // Without a full head, the target and sender reads below would run past the frame.
                if (size < kFrameHeader + kHead) continue;
                int32_t target = targetOf(frame);
                if (senderOf(frame) != static_cast<int32_t>(i + 1)) continue;
                if (target < 1 || static_cast<size_t>(target) > connections.size()) continue;
                int fd = connections[static_cast<size_t>(target) - 1];
                // The frame must also start where the run ends: a dropped frame between two others
                // leaves a gap that must not be sent. With 120-byte frames to targets 2, 2 and 3,
                // the first two leave as one send of 240 bytes when the third arrives.
                if (fd == runFd && frame == run + runSize) {
                    runSize += size;
                    continue;
                }
                if (runSize > 0) sendAll(runFd, run, runSize);
                run = frame;
                runSize = size;
                runFd = fd;
            }
            // The last run has to leave now, because it points into the reader's buffer, which the
            // next fill shifts.
            if (runSize > 0) sendAll(runFd, run, runSize);
        }
    }
}

Client::Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    setNoDelay(fd_);
    sockaddr_in sa = testing::loopbackAddress(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
    const uint8_t* frame;
    size_t size;
    if (reader_.next(fd_, frame, size) && size == 8) id_ = net::readInt32(frame + kFrameHeader);
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::send(int target, const std::string& text) {
    uint8_t frame[kLargestFrame];
    // Checked before writeChat, which copies the text into the fixed buffer without a bound of its
    // own.
    if (text.size() > static_cast<size_t>(net::kMaxPayload)) return false;
    size_t size = writeChat(frame, target, id_, text.data(), text.size());
    return sendAll(fd_, frame, size);
}

bool Client::receive(std::string& text, int& sender) {
    const uint8_t* frame;
    size_t size;
    if (!reader_.next(fd_, frame, size)) return false;
    const uint8_t* m = frame + kFrameHeader;
    size_t length = static_cast<size_t>(net::readInt32(m + 5));
    // The text length in the head and the frame size must agree before the text is copied out.
    if (length + kHead + kPadding + kFrameHeader != size) return false;
    text.assign(reinterpret_cast<const char*>(m + kHead), length);
    sender = senderOf(frame);
    return true;
}

namespace {

// Connects, announces its id and gives every message to answer until its input
// closes; answer gives the reply text or nothing.
template <typename Answer>
int serve(int port, Answer answer) {
    Client client(port);
    if (client.id() < 0) return 1;
    announce(client.id());
    std::string text, reply;
    int sender = 0;
    for (;;) {
        // Bytes already read into the buffer no longer wake poll, so a buffered message must be
        // looked for first or the role could wait forever.
        if (!client.hasMessage() && !waitForBytes(client.fd())) return 0;
        if (!client.receive(text, sender)) return 0;
        if (answer(text, reply)) client.send(sender, reply);
    }
}

}  // namespace

int runEcho(int port) {
    return serve(port, [](const std::string& text, std::string& reply) {
        reply = text;
        return true;
    });
}

int runSink(int port) {
    long expected = 0, bad = -1;
    return serve(port, [&](const std::string& text, std::string& reply) {
        if (text == "end") {
            reply = bad >= 0 ? "bad " + std::to_string(bad) : "ok " + std::to_string(expected);
            expected = 0;
            bad = -1;
            return true;
        }
        // Only the first mismatch is kept, while expected counts every message. Texts 0, 1, 3 and
        // then "end" give "bad 2"; 0, 1, 2 and "end" give "ok 3". strtol stops at the spaces that
        // pad the numbers.
        if (std::strtol(text.c_str(), nullptr, 10) != expected && bad < 0) bad = expected;
        ++expected;
        return false;
    });
}

}  // namespace korvane::bench::plain
