/*
 * Puts sockets, socket groups, threads, mutexes and conditions on top of POSIX calls. Callers hold
 * plain numbers; a table behind one lock turns them into shared pointers, so a socket or group
 * outlives its closing while a call still uses it. Packet sockets cut a TCP stream into packets:
 * reads gather bytes until a whole packet is there, and writes hold back what the system does not
 * take. The group poll joins both sides, pushing out held-back bytes and reporting buffered
 * packets before it waits. nlInit must precede opening a socket or creating a group, and a failing
 * call leaves its reason in a per-thread error.
 */
#include "runtime/net/nl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/net/nl_packet.h"

namespace korvane {

namespace {

// Success does not reset this, so it means something only right after a call on the same thread
// has reported failure.
thread_local NLenum lastError = NL_NO_ERROR;

// Returns NL_FALSE so that boolean functions can return it directly. Functions with another result
// use the comma operator: "return fail(e), NL_INVALID" records e and then yields NL_INVALID.
NLboolean fail(NLenum error) {
    lastError = error;
    return NL_FALSE;
}

// How long nlConnect waits for a connection.
constexpr int kConnectLimitMs = 10000;
// Bytes a packet socket may hold back for a peer that does not read.
constexpr size_t kPendingLimit = 4u << 20;
// The most one recv takes, and the free room receiveMore makes sure of before it.
constexpr size_t kReadChunk = 65536;

// The two sides have separate locks, so a thread waiting in a read does not hold up a writer.
// readLock guards the inbound fields and writeLock the pending ones; no function here holds both
// at once.
struct Socket {
    int fd = -1;
    NLenum type = NL_TCP;
    bool blocking = false;
    bool listening = false;

    // Reading side: inbound[inboundStart, inboundEnd) holds bytes received but not
    // yet handed out as packets; the storage beyond is kept for the next receive.
    std::mutex readLock;
    std::vector<uint8_t> inbound;
    size_t inboundStart = 0;
    size_t inboundEnd = 0;
    NLenum endError = NL_NO_ERROR;  // set once the stream has ended

    // Writing side: the part of earlier packets that has not gone out yet.
    std::mutex writeLock;
    std::vector<uint8_t> pending;
    // pending[pendingStart, size) is still unsent; a partial send moves only this index.
    size_t pendingStart = 0;

    // Runs when the last shared pointer goes. Until then the system cannot give the descriptor
    // number to something else while a thread is still using it.
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    bool packets() const { return type == NL_RELIABLE_PACKETS; }
    bool hasPending() const { return pending.size() > pendingStart; }
    // Too much already waits for the peer to read: a new packet is not taken.
    bool pendingFull() const { return pending.size() - pendingStart > kPendingLimit; }
    // A packet joins the bytes held back for the peer.
    void holdPacket(const uint8_t* payload, size_t size) {
        // Header and payload are stored together, so a later flush can treat pending as plain
        // bytes and stop anywhere, even inside a header.
        uint8_t header[nl::kPacketHeaderSize];
        nl::writePacketHeader(header, size);
        pending.insert(pending.end(), header, header + sizeof header);
        pending.insert(pending.end(), payload, payload + size);
    }
    // The pointer holds only until the next receiveMore, which may move the bytes or reallocate
    // the storage.
    const uint8_t* unread() const { return inbound.data() + inboundStart; }
    size_t unreadSize() const { return inboundEnd - inboundStart; }
};

// The member list is guarded by the layer lock, not by a lock of its own. Closing a socket also
// takes its number out of here.
struct Group {
    std::vector<NLsocket> sockets;
    // The two ends of a pipe: nlGroupWake writes a byte to one, and nlPollGroup waits on the other
    // together with the sockets.
    int wakeRead = -1;
    int wakeWrite = -1;
    ~Group() {
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
    }
};

// State shared by all threads; lock guards every field. It is held for table work and not while a
// call waits on a socket.
struct Layer {
    std::mutex lock;
    // Calls of nlInit not yet matched by nlShutdown; at zero no socket or group can be made.
    int starts = 0;
    bool blocking = false;
    NLushort lastPort = 0;  // of the socket opened last
    // The index is the socket number. A closed socket leaves a null slot, so the vector only
    // grows.
    std::vector<std::shared_ptr<Socket>> sockets;
    // The index is the group number; unlike socket slots, null slots here are used again.
    std::vector<std::shared_ptr<Group>> groups;
    // Backs the pointer nlGetAllLocalAddr hands out.
    std::vector<NLaddress> localAddresses;
};

// Never destroyed: a detached thread may still be leaving while the process exits.
Layer& layer() {
    static Layer* instance = new Layer;
    return *instance;
}

// The lock is dropped on return, so the caller does its reading or writing without blocking the
// whole layer. The returned reference keeps the socket alive even if another thread closes it
// meanwhile.
std::shared_ptr<Socket> findSocket(NLsocket id) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (id < 0 || static_cast<size_t>(id) >= l.sockets.size() || !l.sockets[id]) {
        lastError = NL_INVALID_SOCKET;
        return nullptr;
    }
    return l.sockets[id];
}

std::shared_ptr<Group> findGroup(NLint id) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (id < 0 || static_cast<size_t>(id) >= l.groups.size() || !l.groups[id]) {
        lastError = NL_INVALID_GROUP;
        return nullptr;
    }
    return l.groups[id];
}

// Stores s under a new number (the caller holds the layer lock). Numbers are never
// given twice, so a thread holding the number of a closed socket cannot reach
// another connection through it.
NLsocket addSocket(Layer& l, std::shared_ptr<Socket> s) {
    l.sockets.push_back(std::move(s));
    // The number is the index just filled: with five slots in use or emptied, the new socket gets
    // 5.
    return static_cast<NLsocket>(l.sockets.size() - 1);
}

void setNonBlocking(int fd, bool nonBlocking) {
    // The current flags are read first because F_SETFL replaces them all.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    ::fcntl(fd, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Turns off the delay in which TCP holds small segments back until earlier ones are acknowledged,
// so short messages leave at once.
void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Errors that mean the peer cannot be reached become NL_SOCK_DISCONNECT, which the session's
// worker takes as the end of a connection. Everything else is NL_SYSTEM_ERROR.
NLenum errorOfErrno(int error) {
    switch (error) {
        case ECONNRESET:
        case EPIPE:
        case ETIMEDOUT:
        case ENOTCONN:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return NL_SOCK_DISCONNECT;
        default:
            return NL_SYSTEM_ERROR;
    }
}

sockaddr_in toSockaddr(const NLaddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // host is already in network byte order, as the resolver gave it; only the port needs
    // converting.
    sa.sin_addr.s_addr = a.host;
    sa.sin_port = htons(a.port);
    return sa;
}

// Sends what it can of the held-back bytes; false when the connection failed.
bool flushPending(Socket& s) {
    while (s.hasPending()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
        // SIGPIPE, which would end the process by default.
        ssize_t sent = ::send(s.fd, s.pending.data() + s.pendingStart,
                              s.pending.size() - s.pendingStart, MSG_NOSIGNAL);
        if (sent > 0) {
            // With 1000 bytes held and 600 sent, pendingStart becomes 600 and the next turn offers
            // the remaining 400.
            s.pendingStart += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // The system's send buffer is full, which is no failure. True therefore does not mean
        // everything went; callers ask hasPending for that.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        lastError = sent < 0 ? errorOfErrno(errno) : NL_SYSTEM_ERROR;
        return false;
    }
    s.pending.clear();
    s.pendingStart = 0;
    return true;
}

// Receives what has arrived into the inbound buffer. Gives 1 when bytes came,
// 0 when none were waiting, -1 when the stream ended (endError says how). The
// unread bytes move to the front; the storage grows only when it has to, so a
// receive costs no clearing of the buffer.
int receiveMore(Socket& s) {
    if (s.inboundStart > 0) {
        // The old and new ranges may overlap, hence memmove. With start 300 and end 1000, the 700
        // unread bytes move to the front and inboundEnd becomes 700.
        std::memmove(s.inbound.data(), s.unread(), s.unreadSize());
        s.inboundEnd -= s.inboundStart;
        s.inboundStart = 0;
    }
    // The vector's size is room, not data; inboundEnd marks where the data stops. For 700 unread
    // bytes the size must be at least 66236.
    if (s.inbound.size() < s.inboundEnd + kReadChunk) s.inbound.resize(s.inboundEnd + kReadChunk);
    for (;;) {
        ssize_t got = ::recv(s.fd, s.inbound.data() + s.inboundEnd, kReadChunk, 0);
        if (got > 0) {
            s.inboundEnd += static_cast<size_t>(got);
            return 1;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // A recv of zero bytes means the peer closed its side in order. The reason is stored
        // rather than reported, since whole packets may still be waiting in the buffer.
        s.endError = got == 0 ? NL_MESSAGE_END : errorOfErrno(errno);
        return -1;
    }
}

// Alternates between cutting a packet from the buffer and receiving more. Gives the payload
// length, 0 when no whole packet has arrived yet, or NL_INVALID with the error set.
NLint readPacket(Socket& s, NLvoid* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> guard(s.readLock);
    for (;;) {
        size_t length = 0;
        const uint8_t* front = s.unread();
        nl::FrameResult r = nl::nextPacket(front, s.unreadSize(), length);
        if (r == nl::FrameResult::OutOfSync) {
            lastError = NL_PACKET_SYNC;
            return NL_INVALID;
        }
        if (r == nl::FrameResult::Packet) {
            // The packet is consumed before its length is compared with the caller's buffer, so
            // one that is too long is skipped and the next read starts at the packet after it.
            s.inboundStart += nl::kPacketHeaderSize + length;
            if (length > static_cast<size_t>(nbytes)) {
                lastError = NL_BUFFER_SIZE;
                return NL_INVALID;
            }
            std::memcpy(buffer, front + nl::kPacketHeaderSize, length);
            return static_cast<NLint>(length);
        }
        // Checked only after the buffer has no whole packet left, so packets that came before the
        // end are still delivered.
        if (s.endError != NL_NO_ERROR) {
            lastError = s.endError;
            return NL_INVALID;
        }
        // Both 1 and -1 go round again: new bytes may complete a packet, and an ended stream is
        // reported by the endError test above.
        if (receiveMore(s) == 0) return 0;
    }
}

// Hands bytes straight from the system to the caller. The inbound buffer is not used, so packet
// boundaries do not exist here.
NLint readStream(Socket& s, NLvoid* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> guard(s.readLock);
    for (;;) {
        ssize_t got = ::recv(s.fd, buffer, static_cast<size_t>(nbytes), 0);
        if (got > 0) return static_cast<NLint>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        lastError = got == 0 ? NL_MESSAGE_END : errorOfErrno(errno);
        return NL_INVALID;
    }
}

// A blocking socket sends everything before a write returns; false when the
// connection fails on the way.
bool flushWhenBlocking(Socket& s) {
    // Needs writeLock held. A non-blocking socket skips the loop, and what is left goes out with a
    // later write or nlPollGroup.
    while (s.blocking && s.hasPending()) {
        if (!flushPending(s)) return false;
    }
    return true;
}

// Gives nbytes once the packet is sent or held back whole, 0 when it was not taken because too
// much waits, and NL_INVALID on failure. The caller never has to resend part of a packet.
NLint writePacket(Socket& s, const NLvoid* buffer, NLint nbytes) {
    if (static_cast<size_t>(nbytes) > nl::kMaxPacketSize) return fail(NL_BUFFER_SIZE), NL_INVALID;
    std::lock_guard<std::mutex> guard(s.writeLock);
    // Older bytes go first; sending past them would put this packet in the middle of an earlier
    // one.
    if (!flushPending(s)) return NL_INVALID;
    // The test comes before the packet is added, so the held-back bytes can pass kPendingLimit by
    // one packet and its header.
    if (s.pendingFull()) return 0;
    uint8_t header[nl::kPacketHeaderSize];
    nl::writePacketHeader(header, static_cast<size_t>(nbytes));
    const uint8_t* payload = static_cast<const uint8_t*>(buffer);
    if (!s.hasPending()) {
        // Nothing waits: send header and payload together, keep what does not go.
        iovec parts[2] = {{header, sizeof header},
                          {const_cast<uint8_t*>(payload), static_cast<size_t>(nbytes)}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t sent;
        do {
            sent = ::sendmsg(s.fd, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError = errorOfErrno(errno);
            return NL_INVALID;
        }
        // A full send buffer counts as nothing sent, so the whole packet is held back below.
        size_t done = sent < 0 ? 0 : static_cast<size_t>(sent);
        size_t total = sizeof header + static_cast<size_t>(nbytes);
        if (done == total) return nbytes;
        s.pending.clear();
        s.holdPacket(payload, static_cast<size_t>(nbytes));
        // The entire packet was stored, and this skips what has already gone. If 300 bytes of
        // header and payload went out, the next flush starts at byte 300.
        s.pendingStart = done;
    } else {
        s.holdPacket(payload, static_cast<size_t>(nbytes));
    }
    return flushWhenBlocking(s) ? nbytes : NL_INVALID;
}

// Every packet joins the held-back bytes, which then go out together. The room test
// of writePacket holds for each: only when too much waits is a send tried first.
NLint writePackets(Socket& s, const uint8_t* bytes, const NLint* sizes, NLint count) {
    std::lock_guard<std::mutex> guard(s.writeLock);
    if (!flushPending(s)) return NL_INVALID;
    // Counts packets, not bytes.
    NLint taken = 0;
    for (NLint i = 0; i < count; ++i) {
        size_t size = static_cast<size_t>(sizes[i]);
        if (s.pendingFull() && !flushPending(s)) return NL_INVALID;
        if (!s.pendingFull()) {
            // bytes holds the payloads back to back without headers; holdPacket adds a header to
            // each.
            s.holdPacket(bytes, size);
            ++taken;
        }
        // Moves on even when the packet was not taken, or the next size would be applied to the
        // wrong bytes. With sizes 10 and 20 the payloads start at 0 and 10.
        bytes += size;
    }
    if (!flushPending(s)) return NL_INVALID;
    return flushWhenBlocking(s) ? taken : NL_INVALID;
}

// Nothing is held back for a plain stream: the result may be less than nbytes, and the caller must
// offer the rest again. If 3000 of 5000 bytes go before the system's buffer fills, it gives 3000.
NLint writeStream(Socket& s, const NLvoid* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> guard(s.writeLock);
    const char* bytes = static_cast<const char*>(buffer);
    NLint done = 0;
    while (done < nbytes) {
        ssize_t sent = ::send(s.fd, bytes + done, static_cast<size_t>(nbytes - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<NLint>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        lastError = sent < 0 ? errorOfErrno(errno) : NL_SYSTEM_ERROR;
        return NL_INVALID;
    }
    return done;
}

// Whether a read of s would give something now without touching the socket:
// a whole packet or the end of the stream already seen.
bool readyWithoutSocket(Socket& s) {
    if (!s.packets()) return false;
    // A blocking read in another thread can hold this lock for as long as the peer is silent, so
    // the poll must not wait for it.
    std::unique_lock<std::mutex> guard(s.readLock, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    size_t length = 0;
    nl::FrameResult r = nl::nextPacket(s.unread(), s.unreadSize(), length);
    // A stream out of step counts as ready too, so that the caller's read gets to report it.
    return r != nl::FrameResult::Incomplete || s.endError != NL_NO_ERROR;
}

}  // namespace

NLboolean nlInit() {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    // Calls nest: after two nlInit calls the first nlShutdown only lowers the count, and the
    // second closes everything.
    ++l.starts;
    return NL_TRUE;
}

void nlShutdown() {
    Layer& l = layer();
    // Filled under the lock but emptied after it, so shutting down and destroying the objects does
    // not hold up the table.
    std::vector<std::shared_ptr<Socket>> closing;
    std::vector<std::shared_ptr<Group>> groups;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (l.starts == 0 || --l.starts > 0) return;
        // The slots stay, emptied: socket numbers are never given twice.
        for (auto& s : l.sockets) closing.push_back(std::move(s));
        // Moving from a shared pointer leaves it null, which marks the slot as free for
        // nlGroupCreate.
        for (auto& g : l.groups) groups.push_back(std::move(g));
        l.blocking = false;
    }
    // A thread still inside a call on one of these sockets keeps it until it returns.
    for (auto& s : closing) {
        // Wakes threads blocked in this socket's calls. Slots of sockets closed earlier are null
        // and are passed over.
        if (s) ::shutdown(s->fd, SHUT_RDWR);
    }
}

// Only a check; no state changes.
NLboolean nlSelectNetwork(NLenum network) {
    if (network != NL_IP) return fail(NL_INVALID_ENUM);
    return NL_TRUE;
}

NLenum nlGetError() {
    return lastError;
}

NLboolean nlEnable(NLenum name) {
    if (name == NL_BLOCKING_IO) {
        std::lock_guard<std::mutex> guard(layer().lock);
        // Applies to sockets opened from now on. nlOpen copies the setting, and an accepted
        // connection takes that of its listener.
        layer().blocking = true;
        return NL_TRUE;
    }
    // Accepted without any effect.
    if (name == NL_SOCKET_STATS) return NL_TRUE;
    return fail(NL_INVALID_ENUM);
}

NLboolean nlDisable(NLenum name) {
    if (name == NL_BLOCKING_IO) {
        std::lock_guard<std::mutex> guard(layer().lock);
        // Sockets already open keep the mode they were opened with.
        layer().blocking = false;
        return NL_TRUE;
    }
    if (name == NL_SOCKET_STATS) return NL_TRUE;
    return fail(NL_INVALID_ENUM);
}

// Makes a TCP socket bound to all local addresses; nlListen or nlConnect decides its role
// afterwards. With port 0 the system picks a free port.
NLsocket nlOpen(NLushort port, NLenum type) {
    if (type != NL_TCP && type != NL_RELIABLE_PACKETS) return fail(NL_INVALID_TYPE), NL_INVALID;
    Layer& l = layer();
    bool blocking;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (l.starts == 0) return fail(NL_NO_NETWORK), NL_INVALID;
        blocking = l.blocking;
    }
    // From here an early return closes the descriptor through the destructor.
    auto s = std::make_shared<Socket>();
    s->type = type;
    s->blocking = blocking;
    s->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    // SO_REUSEADDR lets a restarted program bind its port while old connections on it are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // A taken port gets its own error, so the caller can tell it from other failures.
        return fail(errno == EADDRINUSE ? NL_INVALID_PORT : NL_SYSTEM_ERROR), NL_INVALID;
    }
    socklen_t size = sizeof sa;
    ::getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &size);
    setNonBlocking(s->fd, !blocking);
    std::lock_guard<std::mutex> guard(l.lock);
    // Read back from the system, so it is the real port even when 0 was asked for.
    l.lastPort = ntohs(sa.sin_port);
    return addSocket(l, std::move(s));
}

NLboolean nlListen(NLsocket socket) {
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    if (::listen(s->fd, SOMAXCONN) != 0) return fail(NL_SYSTEM_ERROR);
    // Set only after success; nlAcceptConnection refuses a socket without it.
    s->listening = true;
    return NL_TRUE;
}

NLsocket nlAcceptConnection(NLsocket socket) {
    auto s = findSocket(socket);
    if (!s) return NL_INVALID;
    if (!s->listening) return fail(NL_NOT_LISTEN), NL_INVALID;
    int fd;
    do {
        // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is
        // asked for here.
        fd = ::accept4(s->fd, nullptr, nullptr, SOCK_CLOEXEC | (s->blocking ? 0 : SOCK_NONBLOCK));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ECONNABORTED means a client left before it was accepted. It counts as nothing pending
        // because the worker closes its listener on NL_SYSTEM_ERROR.
        bool none = errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED;
        return fail(none ? NL_NO_PENDING : NL_SYSTEM_ERROR), NL_INVALID;
    }
    setNoDelay(fd);
    auto accepted = std::make_shared<Socket>();
    accepted->fd = fd;
    // Connections from a packet listener are packet sockets as well, so both ends must use the
    // same type.
    accepted->type = s->type;
    accepted->blocking = s->blocking;
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    return addSocket(l, std::move(accepted));
}

NLboolean nlConnect(NLsocket socket, const NLaddress* address) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    if (!address->valid) return fail(NL_BAD_ADDR);
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    sockaddr_in sa = toSockaddr(*address);
    // Even a blocking socket connects in non-blocking mode, so that the poll below can limit the
    // wait to kConnectLimitMs.
    setNonBlocking(s->fd, true);
    int r = ::connect(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // An interrupted connect carries on in the background, so EINTR is waited for in the same way
    // as EINPROGRESS.
    if (r != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        pollfd p{s->fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, kConnectLimitMs);
        } while (ready < 0 && errno == EINTR);
        // This value stands when the poll runs out. Otherwise SO_ERROR replaces it with the
        // outcome, since a socket becomes writable after a failed connect too.
        int error = ETIMEDOUT;
        socklen_t size = sizeof error;
        if (ready == 1) ::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        r = error == 0 ? 0 : -1;
    }
    // Puts back the mode chosen at nlOpen, whether or not the connect succeeded.
    setNonBlocking(s->fd, !s->blocking);
    if (r != 0) return fail(errno == ECONNREFUSED ? NL_CON_REFUSED : NL_SYSTEM_ERROR);
    setNoDelay(s->fd);
    return NL_TRUE;
}

NLboolean nlClose(NLsocket socket) {
    Layer& l = layer();
    std::shared_ptr<Socket> s;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (socket < 0 || static_cast<size_t>(socket) >= l.sockets.size() || !l.sockets[socket]) {
            return fail(NL_INVALID_SOCKET);
        }
        // The slot is null from here on, so later calls with this number fail with
        // NL_INVALID_SOCKET.
        s.swap(l.sockets[socket]);
        // Callers need not remove the socket from its groups first; the worker relies on this when
        // it loses the host.
        for (auto& g : l.groups) {
            if (!g) continue;
            std::erase(g->sockets, socket);
        }
    }
    // Wakes a thread blocked on it; the descriptor closes when the last user lets go.
    ::shutdown(s->fd, SHUT_RDWR);
    return NL_TRUE;
}

// Gives the number of bytes, 0 when nothing is ready on a non-blocking socket, or NL_INVALID with
// the reason in nlGetError.
NLint nlRead(NLsocket socket, NLvoid* buffer, NLint nbytes) {
    if (buffer == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    if (nbytes < 0) return fail(NL_BUFFER_SIZE), NL_INVALID;
    auto s = findSocket(socket);
    if (!s) return NL_INVALID;
    return s->packets() ? readPacket(*s, buffer, nbytes) : readStream(*s, buffer, nbytes);
}

NLint nlWrite(NLsocket socket, const NLvoid* buffer, NLint nbytes) {
    if (buffer == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    if (nbytes < 0) return fail(NL_BUFFER_SIZE), NL_INVALID;
    auto s = findSocket(socket);
    if (!s) return NL_INVALID;
    return s->packets() ? writePacket(*s, buffer, nbytes) : writeStream(*s, buffer, nbytes);
}

NLint nlWritePackets(NLsocket socket, const NLvoid* buffer, const NLint* sizes, NLint count) {
    if (buffer == nullptr || sizes == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    // All sizes are checked before anything is queued, so one bad size refuses the whole batch.
    for (NLint i = 0; i < count; ++i) {
        if (sizes[i] < 0 || static_cast<size_t>(sizes[i]) > nl::kMaxPacketSize) {
            return fail(NL_BUFFER_SIZE), NL_INVALID;
        }
    }
    auto s = findSocket(socket);
    if (!s) return NL_INVALID;
    if (!s->packets()) return fail(NL_INVALID_TYPE), NL_INVALID;
    return writePackets(*s, static_cast<const uint8_t*>(buffer), sizes, count);
}

NLboolean nlGetAddrFromName(const NLbyte* name, NLaddress* address) {
    if (name == nullptr || address == nullptr) return fail(NL_NULL_POINTER);
    // Cleared first, so that after a failed lookup nlConnect refuses the address.
    address->valid = NL_FALSE;
    std::string host = name;
    NLushort port = 0;
    // "myhost:2300" gives host "myhost" and port 2300; a name without a colon leaves the port 0.
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        port = static_cast<NLushort>(std::atoi(host.c_str() + colon + 1));
        host.resize(colon);
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below correct.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return fail(NL_BAD_ADDR);
    }
    address->host = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    address->port = port;
    address->valid = NL_TRUE;
    ::freeaddrinfo(found);
    return NL_TRUE;
}

NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
        return fail(NL_SYSTEM_ERROR);
    }
    // A socket bound to every address answers on this machine's loopback.
    address->host =
        sa.sin_addr.s_addr == htonl(INADDR_ANY) ? htonl(INADDR_LOOPBACK) : sa.sin_addr.s_addr;
    address->port = ntohs(sa.sin_port);
    address->valid = NL_TRUE;
    return NL_TRUE;
}

// The array belongs to the layer and the next call replaces it, so callers must copy what they
// keep and not free it.
NLaddress* nlGetAllLocalAddr(NLint* count) {
    if (count == nullptr) return fail(NL_NULL_POINTER), nullptr;
    Layer& l = layer();
    std::vector<NLaddress> found;
    NLaddress loopback;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return fail(NL_SYSTEM_ERROR), nullptr;
    std::lock_guard<std::mutex> guard(l.lock);
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        NLaddress a;
        a.host = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        // An interface has no port of its own; the one opened last makes the entry an address to
        // connect to.
        a.port = l.lastPort;
        a.valid = NL_TRUE;
        // The loopback address reaches nobody else; it is given only when alone.
        if (a.host == htonl(INADDR_LOOPBACK)) {
            loopback = a;
        } else {
            found.push_back(a);
        }
    }
    ::freeifaddrs(list);
    if (found.empty() && loopback.valid) found.push_back(loopback);
    l.localAddresses = std::move(found);
    *count = static_cast<NLint>(l.localAddresses.size());
    return l.localAddresses.data();
}

NLboolean nlSetAddrPort(NLaddress* address, NLushort port) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    // Kept in host byte order; toSockaddr converts it.
    address->port = port;
    return NL_TRUE;
}

NLbyte* nlAddrToString(const NLaddress* address, NLbyte* string) {
    if (address == nullptr || string == nullptr) return fail(NL_NULL_POINTER), nullptr;
    // host is in network byte order, so its bytes in memory are already in dotted order.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address->host);
    std::snprintf(string, 32, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3],
                  static_cast<unsigned>(address->port));
    return string;
}

NLint nlGroupCreate() {
    auto g = std::make_shared<Group>();
    int ends[2];
    // Both ends are non-blocking: a wake cannot hang on a full pipe, and the draining loop in
    // nlPollGroup stops when the pipe is empty.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    g->wakeRead = ends[0];
    g->wakeWrite = ends[1];
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.starts == 0) return fail(NL_NO_NETWORK), NL_INVALID;
    for (size_t i = 0; i < l.groups.size(); ++i) {
        if (!l.groups[i]) {
            l.groups[i] = std::move(g);
            return static_cast<NLint>(i);
        }
    }
    l.groups.push_back(std::move(g));
    return static_cast<NLint>(l.groups.size() - 1);
}

NLboolean nlGroupDestroy(NLint group) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    // The member sockets stay open. A poll still running on the group holds its own reference, so
    // the pipe closes only when that poll returns.
    l.groups[group].reset();
    return NL_TRUE;
}

NLboolean nlGroupAddSocket(NLint group, NLsocket socket) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    if (socket < 0 || static_cast<size_t>(socket) >= l.sockets.size() || !l.sockets[socket]) {
        return fail(NL_INVALID_SOCKET);
    }
    auto& members = l.groups[group]->sockets;
    // A number listed twice would be reported twice by nlPollGroup.
    if (std::find(members.begin(), members.end(), socket) == members.end()) {
        members.push_back(socket);
    }
    return NL_TRUE;
}

NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket) {
    Layer& l = layer();
    std::lock_guard<std::mutex> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    std::erase(l.groups[group]->sockets, socket);
    return NL_TRUE;
}

// Works in three steps: flush held-back bytes and pick sockets with buffered packets, wait in
// poll, then add the sockets poll found ready. Gives how many numbers were written, at most
// number; 0 means the time ran out or the group was woken. A negative timeout sets no limit.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout) {
    if (name != NL_READ_STATUS) return fail(NL_INVALID_ENUM), NL_INVALID;
    if (sockets == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    std::shared_ptr<Group> g;
    std::vector<NLsocket> ids;
    std::vector<std::shared_ptr<Socket>> members;
    {
        Layer& l = layer();
        std::lock_guard<std::mutex> guard(l.lock);
        if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
            return fail(NL_INVALID_GROUP), NL_INVALID;
        }
        // Group and members are copied under the lock, so other threads may change the group
        // during the wait. A socket added meanwhile is watched from the next call.
        g = l.groups[group];
        for (NLsocket id : g->sockets) {
            if (static_cast<size_t>(id) >= l.sockets.size() || !l.sockets[id]) continue;
            ids.push_back(id);
            members.push_back(l.sockets[id]);
        }
    }
    NLint count = 0;
    bool writesWaiting = false;
    std::vector<bool> chosen(members.size(), false);
    for (size_t i = 0; i < members.size(); ++i) {
        Socket& s = *members[i];
        {
            std::lock_guard<std::mutex> guard(s.writeLock);
            if (flushPending(s) && s.hasPending()) writesWaiting = true;
        }
        // The system's poll knows nothing of bytes already received. If two packets came in one
        // recv and one was read, the other would otherwise lie unnoticed until more data arrived.
        if (count < number && readyWithoutSocket(s)) {
            sockets[count++] = ids[i];
            chosen[i] = true;
        }
    }
    // Held-back bytes go out as the peer takes them: look again soon.
    if (count > 0) timeout = 0;
    // A timeout of 10 or -1 becomes 1, while 0 stays 0. The flush happens at the start of each
    // call, so the caller must keep polling for held-back bytes to leave.
    if (writesWaiting && (timeout < 0 || timeout > 1)) timeout = 1;

    std::vector<pollfd> fds;
    // The pipe takes place 0, so members[i] is at fds[i + 1].
    fds.push_back({g->wakeRead, POLLIN, 0});
    for (auto& s : members) fds.push_back({s->fd, POLLIN, 0});
    int ready;
    do {
        ready = ::poll(fds.data(), fds.size(), timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    if (fds[0].revents != 0) {
        char drain[64];
        // Takes out every waiting byte, so several wakes end one wait; a byte left behind would
        // end the next one at once.
        while (::read(g->wakeRead, drain, sizeof drain) > 0) {
        }
    }
    for (size_t i = 0; i < members.size() && count < number; ++i) {
        // Hang-ups and errors count as readable so that the caller's read finds out how the
        // connection ended. Sockets chosen before the wait are not listed again.
        if (!chosen[i] && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            sockets[count++] = ids[i];
        }
    }
    return count;
}

NLboolean nlGroupWake(NLint group) {
    auto g = findGroup(group);
    if (!g) return NL_FALSE;
    char one = 1;
    // EAGAIN means the pipe is full, so a wake is already on its way and nothing is lost.
    if (::write(g->wakeWrite, &one, 1) < 0 && errno != EAGAIN) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable) {
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, func, data) != 0) {
        return fail(NL_SYSTEM_ERROR), nullptr;
    }
    // A detached thread frees itself when it ends; its number must not be given to nlThreadJoin.
    if (!joinable) ::pthread_detach(thread);
    return reinterpret_cast<NLthreadID>(thread);
}

NLboolean nlThreadJoin(NLthreadID id, void** status) {
    if (::pthread_join(reinterpret_cast<pthread_t>(id), status) != 0) {
        return fail(NL_SYSTEM_ERROR);
    }
    return NL_TRUE;
}

void nlThreadSleep(NLint milliseconds) {
    if (milliseconds <= 0) return;
    // 1500 ms becomes 1 second and 500000000 nanoseconds.
    timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the remaining time back into t, so a signal does not lengthen or shorten
    // the sleep much.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

struct nl_mutex_t {
    pthread_mutex_t mutex;
};
struct nl_cond_t {
    pthread_cond_t cond;
};

namespace {

// A mutex or condition the caller never made, or already destroyed.
template <class Handle>
bool missing(Handle* handle) {
    return handle == nullptr || *handle == nullptr;
}

}  // namespace

NLboolean nlMutexInit(NLmutex* mutex) {
    if (mutex == nullptr) return fail(NL_NULL_POINTER);
    auto* m = new nl_mutex_t;
    // With the error-checking type, locking twice from one thread or unlocking another thread's
    // mutex gives an error, seen by callers as NL_SYSTEM_ERROR, rather than a deadlock or
    // undefined behaviour.
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    ::pthread_mutex_init(&m->mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    *mutex = m;
    return NL_TRUE;
}

NLboolean nlMutexLock(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_mutex_lock(&(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

NLboolean nlMutexUnlock(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_mutex_unlock(&(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

// No thread may hold the mutex or wait for it. The handle becomes null, so later calls through it
// fail with NL_NULL_POINTER.
NLboolean nlMutexDestroy(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    ::pthread_mutex_destroy(&(*mutex)->mutex);
    delete *mutex;
    *mutex = nullptr;
    return NL_TRUE;
}

NLboolean nlCondInit(NLcond* cond) {
    if (cond == nullptr) return fail(NL_NULL_POINTER);
    auto* c = new nl_cond_t;
    // The condition must use the clock from which nlCondTimedWait computes its deadline. The
    // monotonic clock also keeps waits unaffected when the system time is set.
    pthread_condattr_t attributes;
    ::pthread_condattr_init(&attributes);
    ::pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&c->cond, &attributes);
    ::pthread_condattr_destroy(&attributes);
    *cond = c;
    return NL_TRUE;
}

// The caller must hold the mutex; it is released during the wait and held again on return.
// Wake-ups can come without a signal, so the awaited state has to be tested again in a loop.
NLboolean nlCondWait(NLcond* cond, NLmutex* mutex) {
    if (missing(cond) || missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_cond_wait(&(*cond)->cond, &(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

NLboolean nlCondTimedWait(NLcond* cond, NLmutex* mutex, NLint timeout) {
    if (missing(cond) || missing(mutex)) return fail(NL_NULL_POINTER);
    timespec until;
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // pthreads wants an absolute time with less than a second of nanoseconds. From 900000000 ns, a
    // timeout of 250 ms gives 1150000000, that is one more second and 150000000 ns. The long long
    // product keeps timeouts beyond about two seconds from overflowing an int.
    long long nanoseconds = until.tv_nsec + static_cast<long long>(timeout) * 1000000LL;
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    int r = ::pthread_cond_timedwait(&(*cond)->cond, &(*mutex)->mutex, &until);
    // Running out of time gives NL_FALSE without setting an error, so nlGetError does not tell it
    // from a failure. The mutex is held again here too.
    if (r == ETIMEDOUT) return NL_FALSE;
    if (r != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

// Wakes at least one waiter. A signal sent while nobody waits is not remembered, so the state it
// announces must be changed under the mutex.
NLboolean nlCondSignal(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_signal(&(*cond)->cond);
    return NL_TRUE;
}

// Wakes every waiter, which is needed when threads wait on one condition for different things.
NLboolean nlCondBroadcast(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_broadcast(&(*cond)->cond);
    return NL_TRUE;
}

// No thread may still be waiting on the condition.
NLboolean nlCondDestroy(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_destroy(&(*cond)->cond);
    delete *cond;
    *cond = nullptr;
    return NL_TRUE;
}

}  // namespace korvane
