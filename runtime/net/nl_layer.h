// Inside the network layer: the table of sockets and groups that its parts (sockets,
// groups, addresses) share, and the error nlGetError gives. Users of the layer see
// nl.h only.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/net/nl.h"
#include "runtime/net/nl_lock.h"
#include "runtime/net/nl_packet.h"

namespace korvane::nl {

// Sets what nlGetError gives on this thread.
void setError(NLenum error);

inline NLboolean fail(NLenum error) {
    setError(error);
    return NL_FALSE;
}

// Bytes a packet socket may hold back for a peer that does not read.
constexpr size_t kPendingLimit = 4u << 20;

// A socket of the table, shared by the threads that use it: it closes when the
// last of them lets go.
struct Socket {
    int fd = -1;
    NLenum type = NL_TCP;
    bool blocking = false;
    bool listening = false;

    // Reading side: inbound[inboundStart, inboundEnd) holds bytes received but not
    // yet handed out as packets; the storage beyond is kept for the next receive.
    Lock readLock;
    std::vector<uint8_t> inbound;
    size_t inboundStart = 0;
    size_t inboundEnd = 0;
    NLenum endError = NL_NO_ERROR;  // set once the stream has ended

    // Writing side: the part of earlier packets that has not gone out yet.
    Lock writeLock;
    std::vector<uint8_t> pending;
    size_t pendingStart = 0;

    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    bool packets() const { return type == NL_RELIABLE_PACKETS; }
    bool hasPending() const { return pending.size() > pendingStart; }
    // Too much already waits for the peer to read: a new packet is not taken.
    bool pendingFull() const { return pending.size() - pendingStart > kPendingLimit; }
    // A packet joins the bytes held back for the peer.
    void holdPacket(const uint8_t* payload, size_t size) {
        uint8_t header[kPacketHeaderSize];
        writePacketHeader(header, size);
        pending.insert(pending.end(), header, header + sizeof header);
        pending.insert(pending.end(), payload, payload + size);
    }
    const uint8_t* unread() const { return inbound.data() + inboundStart; }
    size_t unreadSize() const { return inboundEnd - inboundStart; }
};

// A group, with the pipe that ends its poll early (nlGroupWake).
struct Group {
    std::vector<NLsocket> sockets;
    int wakeRead = -1;
    int wakeWrite = -1;
    ~Group() {
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
    }
};

// The table: sockets and groups by number, under one lock.
struct Layer {
    Lock lock;
    int starts = 0;
    bool blocking = false;
    NLushort lastPort = 0;  // of the socket opened last
    std::vector<std::shared_ptr<Socket>> sockets;
    std::vector<std::shared_ptr<Group>> groups;
    std::vector<NLaddress> localAddresses;
};

// The one table of the process.
Layer& layer();

// The socket or group of a number, or null (with the error set) when there is none.
std::shared_ptr<Socket> findSocket(NLsocket id);
std::shared_ptr<Group> findGroup(NLint id);

// Stores s under a new number (the caller holds the layer lock). Numbers are never
// given twice, so a thread holding the number of a closed socket cannot reach
// another connection through it.
NLsocket addSocket(Layer& l, std::shared_ptr<Socket> s);

// Sends what it can of the held-back bytes; false when the connection failed.
bool flushPending(Socket& s);

// Whether a read of s would give something now without touching the socket:
// a whole packet or the end of the stream already seen.
bool readyWithoutSocket(Socket& s);

}  // namespace korvane::nl
