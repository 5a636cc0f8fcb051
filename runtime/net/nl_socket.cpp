// Packet and stream sockets: opening, listening, accepting, connecting, closing,
// reading and writing.
#include "runtime/net/nl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/net/nl_layer.h"
#include "runtime/net/nl_packet.h"

namespace korvane {

using nl::addSocket;
using nl::fail;
using nl::findSocket;
using nl::flushPending;
using nl::Layer;
using nl::layer;
using nl::setError;
using nl::Socket;

namespace {

// How long nlConnect waits for a connection.
constexpr int kConnectLimitMs = 10000;
// The least free room receiveMore makes behind the unread bytes, and the most one receive takes.
// It is larger than the biggest frame (4 + 16384 bytes), so one receive can bring several packets,
// and the later reads find them in the buffer.
constexpr size_t kReadChunk = 65536;

// Reads the flags first so that only O_NONBLOCK changes; when they can't be read the descriptor
// stays as it is.
void setNonBlocking(int fd, bool nonBlocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    ::fcntl(fd, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Without this, TCP may hold a small packet back until earlier data is acknowledged.
void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Errors that mean the peer or the way to it is lost become NL_SOCK_DISCONNECT, so callers can
// tell a dead connection from a local failure.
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

// The host is copied unchanged, so NLaddress must hold it in network byte order already; the port
// is in host order and is converted here.
sockaddr_in toSockaddr(const NLaddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = a.host;
    sa.sin_port = htons(a.port);
    return sa;
}

}  // namespace

// True means "no failure", not "all sent": a socket that would block also gives true with bytes
// still held back, so callers look at hasPending or pendingFull afterwards. The callers here hold
// writeLock, which keeps two sends from mixing their bytes.
bool nl::flushPending(Socket& s) {
    while (s.hasPending()) {
        ssize_t sent = ::send(s.fd, s.pending.data() + s.pendingStart,
                              s.pending.size() - s.pendingStart, MSG_NOSIGNAL);
        if (sent > 0) {
            // Only the start moves on after a partial send; the bytes already sent stay in the
            // buffer until the rest has gone too.
            s.pendingStart += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        setError(sent < 0 ? errorOfErrno(errno) : NL_SYSTEM_ERROR);
        return false;
    }
    // Both are reset together, or the start would point behind the end of the next bytes held
    // back.
    s.pending.clear();
    s.pendingStart = 0;
    return true;
}

namespace {

// Receives what has arrived into the inbound buffer. Gives 1 when bytes came,
// 0 when none were waiting, -1 when the stream ended (endError says how). The
// unread bytes move to the front; the storage grows only when it has to, so a
// receive costs no clearing of the buffer.
int receiveMore(Socket& s) {
    // The old and new places can overlap, which is why this is memmove and not memcpy.
    if (s.inboundStart > 0) {
        std::memmove(s.inbound.data(), s.unread(), s.unreadSize());
        s.inboundEnd -= s.inboundStart;
        s.inboundStart = 0;
    }
    // The size of inbound is its storage, while inboundEnd marks where the data ends. With 100
    // unread bytes the storage must reach 65636; once it does, later receives reuse it.
    if (s.inbound.size() < s.inboundEnd + kReadChunk) s.inbound.resize(s.inboundEnd + kReadChunk);
    for (;;) {
        ssize_t got = ::recv(s.fd, s.inbound.data() + s.inboundEnd, kReadChunk, 0);
        if (got > 0) {
            s.inboundEnd += static_cast<size_t>(got);
            return 1;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // A receive of 0 bytes is the peer's orderly close. The reason is kept in endError because
        // packets already buffered are still to be handed out before the end is reported.
        s.endError = got == 0 ? NL_MESSAGE_END : errorOfErrno(errno);
        return -1;
    }
}

// Tries the buffered bytes first, then a stored end, and only then the socket, and starts over
// after each receive that brought something. The result is the payload length, or 0 when no whole
// packet is there yet.
NLint readPacket(Socket& s, NLvoid* buffer, NLint nbytes) {
    std::lock_guard<nl::Lock> guard(s.readLock);
    for (;;) {
        size_t length = 0;
        const uint8_t* front = s.unread();
        nl::FrameResult r = nl::nextPacket(front, s.unreadSize(), length);
        // Nothing is consumed here, so each later read meets the same bytes and fails the same
        // way; the stream can't be brought back in step.
        if (r == nl::FrameResult::OutOfSync) {
            setError(NL_PACKET_SYNC);
            return NL_INVALID;
        }
        if (r == nl::FrameResult::Packet) {
            // The packet is consumed before its size is compared with the buffer. One that is too
            // large is lost, but the next read starts at the following frame. front stays valid,
            // as only the index moves.
            s.inboundStart += nl::kPacketHeaderSize + length;
            if (length > static_cast<size_t>(nbytes)) {
                setError(NL_BUFFER_SIZE);
                return NL_INVALID;
            }
            std::memcpy(buffer, front + nl::kPacketHeaderSize, length);
            return static_cast<NLint>(length);
        }
        // Checked after the buffered frames, so whole packets that came before the end are
        // delivered first.
        if (s.endError != NL_NO_ERROR) {
            setError(s.endError);
            return NL_INVALID;
        }
        // On -1 the loop runs once more and reports endError above; on 1 it looks at the longer
        // buffer again.
        if (receiveMore(s) == 0) return 0;
    }
}

// Stream bytes go straight into the caller's buffer without passing through inbound, so a read
// gives whatever one receive brought, up to nbytes.
NLint readStream(Socket& s, NLvoid* buffer, NLint nbytes) {
    std::lock_guard<nl::Lock> guard(s.readLock);
    for (;;) {
        ssize_t got = ::recv(s.fd, buffer, static_cast<size_t>(nbytes), 0);
        if (got > 0) return static_cast<NLint>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        setError(got == 0 ? NL_MESSAGE_END : errorOfErrno(errno));
        return NL_INVALID;
    }
}

// A blocking socket sends everything before a write returns; false when the
// connection fails on the way.
bool flushWhenBlocking(Socket& s) {
    // flushPending may give true with bytes left, hence the loop. A non-blocking socket skips it
    // and keeps its rest for a later flush.
    while (s.blocking && s.hasPending()) {
        if (!flushPending(s)) return false;
    }
    return true;
}

// Takes a packet whole or not at all: nbytes means it was sent or is held back for sending, 0 that
// there was no room and the caller may try again.
NLint writePacket(Socket& s, const NLvoid* buffer, NLint nbytes) {
    if (static_cast<size_t>(nbytes) > nl::kMaxPacketSize) return fail(NL_BUFFER_SIZE), NL_INVALID;
    std::lock_guard<nl::Lock> guard(s.writeLock);
    // Older bytes must leave first, or this packet would land in the middle of an earlier frame.
    if (!flushPending(s)) return NL_INVALID;
    if (s.pendingFull()) return 0;
    uint8_t header[nl::kPacketHeaderSize];
    nl::writePacketHeader(header, static_cast<size_t>(nbytes));
    const uint8_t* payload = static_cast<const uint8_t*>(buffer);
    if (!s.hasPending()) {
        // Nothing waits: send header and payload together, keep what does not go.
        iovec parts[2] = {{header, sizeof header},
                          {const_cast<uint8_t*>(payload), static_cast<size_t>(nbytes)}};
        // One sendmsg carries header and payload, which saves joining them in a buffer and avoids
        // a tiny segment for the header alone.
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t sent;
        do {
            sent = ::sendmsg(s.fd, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            setError(errorOfErrno(errno));
            return NL_INVALID;
        }
        // A send that would block counts as 0 bytes done, so the whole frame is held back.
        size_t done = sent < 0 ? 0 : static_cast<size_t>(sent);
        size_t total = sizeof header + static_cast<size_t>(nbytes);
        if (done == total) return nbytes;
        // done counts from the first header byte, so the held frame must start the buffer. With a
        // 100-byte payload and 50 bytes sent, the 104-byte frame is held and sending goes on at
        // offset 50.
        s.pending.clear();
        s.holdPacket(payload, static_cast<size_t>(nbytes));
        s.pendingStart = done;
    } else {
        s.holdPacket(payload, static_cast<size_t>(nbytes));
    }
    return flushWhenBlocking(s) ? nbytes : NL_INVALID;
}

// Every packet joins the held-back bytes, which then go out together. The room test
// of writePacket holds for each: only when too much waits is a send tried first.
NLint writePackets(Socket& s, const uint8_t* bytes, const NLint* sizes, NLint count) {
    std::lock_guard<nl::Lock> guard(s.writeLock);
    // Sending the older bytes first makes room, so that as many of the new packets as possible
    // fit.
    if (!flushPending(s)) return NL_INVALID;
    NLint taken = 0;
    for (NLint i = 0; i < count; ++i) {
        size_t size = static_cast<size_t>(sizes[i]);
        if (s.pendingFull() && !flushPending(s)) return NL_INVALID;
        if (!s.pendingFull()) {
            s.holdPacket(bytes, size);
            ++taken;
        }
        // The payloads lie back to back, so a packet that was not taken is stepped over as well;
        // otherwise the next one would start at the wrong byte.
        bytes += size;
    }
    if (!flushPending(s)) return NL_INVALID;
    return flushWhenBlocking(s) ? taken : NL_INVALID;
}

// Holds nothing back: what the socket does not take stays with the caller. If 600 of 1000 bytes go
// before it would block, the result is 600 and the caller goes on from there.
NLint writeStream(Socket& s, const NLvoid* buffer, NLint nbytes) {
    std::lock_guard<nl::Lock> guard(s.writeLock);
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
        setError(sent < 0 ? errorOfErrno(errno) : NL_SYSTEM_ERROR);
        return NL_INVALID;
    }
    return done;
}

}  // namespace

// Tells whether a read would have an answer without new bytes from the socket: a whole packet, a
// broken frame or a stored end. Bytes already moved into inbound no longer make the descriptor
// readable, so polling alone would miss them.
bool nl::readyWithoutSocket(Socket& s) {
    if (!s.packets()) return false;
    // A reader can hold this lock while blocked in a receive, so the lock is only tried and a busy
    // socket counts as not ready.
    std::unique_lock<nl::Lock> guard(s.readLock, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    size_t length = 0;
    nl::FrameResult r = nl::nextPacket(s.unread(), s.unreadSize(), length);
    return r != nl::FrameResult::Incomplete || s.endError != NL_NO_ERROR;
}

// Creates and binds the socket but does not listen or connect. The layer lock is held to read the
// settings and again to register the socket, not during the system calls between.
NLsocket nlOpen(NLushort port, NLenum type) {
    if (type != NL_TCP && type != NL_RELIABLE_PACKETS) return fail(NL_INVALID_TYPE), NL_INVALID;
    Layer& l = layer();
    bool blocking;
    {
        std::lock_guard<nl::Lock> guard(l.lock);
        if (l.starts == 0) return fail(NL_NO_NETWORK), NL_INVALID;
        blocking = l.blocking;
    }
    auto s = std::make_shared<Socket>();
    s->type = type;
    s->blocking = blocking;
    s->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        return fail(errno == EADDRINUSE ? NL_INVALID_PORT : NL_SYSTEM_ERROR), NL_INVALID;
    }
    // With port 0 the system picks a free port in bind; reading the name back gives the real
    // number for lastPort.
    socklen_t size = sizeof sa;
    ::getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &size);
    setNonBlocking(s->fd, !blocking);
    std::lock_guard<nl::Lock> guard(l.lock);
    l.lastPort = ntohs(sa.sin_port);
    return addSocket(l, std::move(s));
}

NLboolean nlListen(NLsocket socket) {
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    if (::listen(s->fd, SOMAXCONN) != 0) return fail(NL_SYSTEM_ERROR);
    // Set only after listen succeeded, since nlAcceptConnection relies on it.
    s->listening = true;
    return NL_TRUE;
}

// The new socket takes its type and blocking mode from the listening one. The mode is passed to
// accept4 because Linux does not hand the listener's O_NONBLOCK on.
NLsocket nlAcceptConnection(NLsocket socket) {
    auto s = findSocket(socket);
    if (!s) return NL_INVALID;
    if (!s->listening) return fail(NL_NOT_LISTEN), NL_INVALID;
    int fd;
    do {
        fd = ::accept4(s->fd, nullptr, nullptr, SOCK_CLOEXEC | (s->blocking ? 0 : SOCK_NONBLOCK));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ECONNABORTED means the peer gave up before it was accepted, which leaves the listener
        // usable and so counts as nobody waiting.
        bool none = errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED;
        return fail(none ? NL_NO_PENDING : NL_SYSTEM_ERROR), NL_INVALID;
    }
    setNoDelay(fd);
    auto accepted = std::make_shared<Socket>();
    accepted->fd = fd;
    accepted->type = s->type;
    accepted->blocking = s->blocking;
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    return addSocket(l, std::move(accepted));
}

// Waits for the outcome even on a non-blocking socket. The connect itself runs non-blocking so
// that poll can limit the wait, and the socket's own mode is put back afterwards.
NLboolean nlConnect(NLsocket socket, const NLaddress* address) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    if (!address->valid) return fail(NL_BAD_ADDR);
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    sockaddr_in sa = toSockaddr(*address);
    setNonBlocking(s->fd, true);
    int r = ::connect(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A connect interrupted by a signal goes on in the background, so it is awaited like one in
    // progress instead of being called again.
    if (r != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        pollfd p{s->fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, kConnectLimitMs);
        } while (ready < 0 && errno == EINTR);
        // Stands when poll runs out of time; otherwise SO_ERROR replaces it with the real outcome,
        // 0 for connected.
        int error = ETIMEDOUT;
        socklen_t size = sizeof error;
        if (ready == 1) ::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        r = error == 0 ? 0 : -1;
    }
    setNonBlocking(s->fd, !s->blocking);
    if (r != 0) return fail(errno == ECONNREFUSED ? NL_CON_REFUSED : NL_SYSTEM_ERROR);
    setNoDelay(s->fd);
    return NL_TRUE;
}

NLboolean nlClose(NLsocket socket) {
    Layer& l = layer();
    std::shared_ptr<Socket> s;
    {
        std::lock_guard<nl::Lock> guard(l.lock);
        if (socket < 0 || static_cast<size_t>(socket) >= l.sockets.size() || !l.sockets[socket]) {
            return fail(NL_INVALID_SOCKET);
        }
        // Empties the slot while s keeps the socket alive, so calls that already hold it can
        // finish.
        s.swap(l.sockets[socket]);
        // No group may keep a number whose slot is now empty.
        for (auto& g : l.groups) {
            if (!g) continue;
            std::erase(g->sockets, socket);
        }
    }
    // Wakes a thread blocked on it; the descriptor closes when the last user lets go.
    ::shutdown(s->fd, SHUT_RDWR);
    return NL_TRUE;
}

NLint nlRead(NLsocket socket, NLvoid* buffer, NLint nbytes) {
    if (buffer == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    // A negative count would turn into a huge size_t in the reads below.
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
    // All sizes are checked before anything is sent, so one bad size refuses the whole batch and
    // not just its tail.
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

}  // namespace korvane
