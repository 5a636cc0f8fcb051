// The network layer: a compatible subset of HawkNL 1.7 on POSIX sockets and
// threads, under its own names and values, so the session code reads as written
// for HawkNL and peers built on HawkNL understand our packets.
//
// Only the IP network (NL_IP, IPv4) is served. Socket types: NL_TCP, a plain stream,
// and NL_RELIABLE_PACKETS, TCP in frames of nl_packet.h where one nlRead gives one
// whole packet. nlGetError is kept per thread, as in HawkNL.
#pragma once

#include <cstdint>

namespace korvane {

using NLbyte = char;
using NLubyte = uint8_t;
using NLboolean = uint8_t;
using NLshort = int16_t;
using NLushort = uint16_t;
using NLint = int32_t;
using NLuint = uint32_t;
using NLenum = int32_t;
using NLsocket = int32_t;
using NLvoid = void;

constexpr NLboolean NL_FALSE = 0;
constexpr NLboolean NL_TRUE = 1;
constexpr NLint NL_INVALID = -1;

// Network types.
constexpr NLenum NL_IP = 3;
// Socket types.
constexpr NLenum NL_TCP = 16;
constexpr NLenum NL_RELIABLE_PACKETS = 17;
// nlEnable and nlDisable.
constexpr NLenum NL_BLOCKING_IO = 64;
constexpr NLenum NL_SOCKET_STATS = 65;
// nlPollGroup.
constexpr NLenum NL_READ_STATUS = 80;

// Errors (nlGetError).
constexpr NLenum NL_NO_ERROR = 0;
constexpr NLenum NL_NO_NETWORK = 257;
constexpr NLenum NL_OUT_OF_MEMORY = 258;
constexpr NLenum NL_INVALID_ENUM = 259;
constexpr NLenum NL_INVALID_SOCKET = 260;
constexpr NLenum NL_INVALID_PORT = 261;
constexpr NLenum NL_SYSTEM_ERROR = 262;
constexpr NLenum NL_SOCK_DISCONNECT = 263;
constexpr NLenum NL_NOT_LISTEN = 264;
constexpr NLenum NL_CON_REFUSED = 265;
constexpr NLenum NL_NO_PENDING = 266;
constexpr NLenum NL_BAD_ADDR = 267;
constexpr NLenum NL_MESSAGE_END = 268;
constexpr NLenum NL_NULL_POINTER = 269;
constexpr NLenum NL_INVALID_GROUP = 270;
constexpr NLenum NL_BUFFER_SIZE = 273;
constexpr NLenum NL_INVALID_TYPE = 274;
constexpr NLenum NL_PACKET_SYNC = 277;

// An IPv4 address with its port.
struct NLaddress {
    uint32_t host = 0;  // network byte order
    NLushort port = 0;  // host byte order
    NLboolean valid = NL_FALSE;
};

// Start and stop. Starts nest: the layer stays up until the last nlShutdown,
// which closes every socket still open.
NLboolean nlInit();
void nlShutdown();
NLboolean nlSelectNetwork(NLenum network);
NLenum nlGetError();
// NL_BLOCKING_IO: sockets opened afterwards block (accepted sockets take the mode
// of their listening socket). NL_SOCKET_STATS is accepted and has no effect here.
NLboolean nlEnable(NLenum name);
NLboolean nlDisable(NLenum name);

// Sockets. nlOpen binds to port on every local address (0: any free port).
NLsocket nlOpen(NLushort port, NLenum type);
NLboolean nlListen(NLsocket socket);
// A new connection, or NL_INVALID with NL_NO_PENDING when none is waiting.
NLsocket nlAcceptConnection(NLsocket socket);
// Waits for the connection (at most ten seconds) even on a non-blocking socket,
// so a connected socket can be written at once.
NLboolean nlConnect(NLsocket socket, const NLaddress* address);
NLboolean nlClose(NLsocket socket);
// Packets: one whole packet, 0 when none has arrived (non-blocking), NL_INVALID
// with NL_MESSAGE_END at the end of the stream, NL_SOCK_DISCONNECT on a broken
// connection, NL_PACKET_SYNC on a stream out of step and NL_BUFFER_SIZE when the
// packet is larger than nbytes (it is dropped). Streams: what has arrived.
NLint nlRead(NLsocket socket, NLvoid* buffer, NLint nbytes);
// Packets: nbytes (at most 16384) as one packet; a part that cannot go out at once
// is kept and sent before the next packet. 0 when too much is already waiting.
NLint nlWrite(NLsocket socket, const NLvoid* buffer, NLint nbytes);
// Our addition: count packets for one packet socket, laid one after another in
// buffer with sizes[i] bytes each, in order and each whole, as count nlWrite calls
// would write them but in one system call where the kernel takes them all. A packet
// finds room as with nlWrite (0 there: it is dropped). Gives how many packets were
// taken, or NL_INVALID when the connection failed.
NLint nlWritePackets(NLsocket socket, const NLvoid* buffer, const NLint* sizes, NLint count);

// Addresses. nlGetAddrFromName takes a host name or dotted address, with an
// optional ":port". nlAddrToString writes "a.b.c.d:port" into string.
NLboolean nlGetAddrFromName(const NLbyte* name, NLaddress* address);
NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address);
// This machine's IPv4 addresses, each with the port of the socket opened last;
// count receives their number. The array stays valid until the next call.
NLaddress* nlGetAllLocalAddr(NLint* count);
NLboolean nlSetAddrPort(NLaddress* address, NLushort port);
NLbyte* nlAddrToString(const NLaddress* address, NLbyte* string);

// Socket groups.
NLint nlGroupCreate();
NLboolean nlGroupDestroy(NLint group);
NLboolean nlGroupAddSocket(NLint group, NLsocket socket);
NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket);
// Sockets of group ready for name (NL_READ_STATUS: a packet or bytes to read, or
// the end of the connection), at most number of them, waiting up to timeout
// milliseconds (0: no wait, negative: no limit). Gives how many, or NL_INVALID.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout);
// Our addition: ends a wait of nlPollGroup on group at once (callable from any thread).
NLboolean nlGroupWake(NLint group);

// Threads.
using NLThreadFunc = void* (*)(void* data);
using NLthreadID = void*;
NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable);
NLboolean nlThreadJoin(NLthreadID id, void** status);
void nlThreadSleep(NLint milliseconds);

// Mutexes (error-checking) and conditions.
struct nl_mutex_t;
struct nl_cond_t;
using NLmutex = nl_mutex_t*;
using NLcond = nl_cond_t*;
NLboolean nlMutexInit(NLmutex* mutex);
NLboolean nlMutexLock(NLmutex* mutex);
NLboolean nlMutexUnlock(NLmutex* mutex);
NLboolean nlMutexDestroy(NLmutex* mutex);
NLboolean nlCondInit(NLcond* cond);
NLboolean nlCondWait(NLcond* cond, NLmutex* mutex);
// Waits at most timeout milliseconds; NL_FALSE when the time ran out.
NLboolean nlCondTimedWait(NLcond* cond, NLmutex* mutex, NLint timeout);
NLboolean nlCondSignal(NLcond* cond);
NLboolean nlCondBroadcast(NLcond* cond);
NLboolean nlCondDestroy(NLcond* cond);

}  // namespace korvane
