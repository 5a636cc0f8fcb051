/*
 * Drives a probe process by text lines and speaks the session protocol over plain loopback
 * sockets. An outgoing message is packed by encodeMessage, wrapped by frame and pushed out by
 * sendBytes; readMessage undoes the same two layers, with readExactly enforcing the time limit.
 * Integers inside a message are little-endian, while the packet length around it is big-endian. A
 * RawPeer needs connectTo, or an accepted socket, before it can send or read.
 */
#include "tests/net/net_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace korvane::nettest {

namespace {

void putInt(std::string& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Inverse of putInt: bytes 66 00 00 00 give 102. The cast to uint8_t keeps a byte such as ff from
// sign-extending over the bytes already gathered.
int32_t getInt(const char* at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(at[i]);
    return static_cast<int32_t>(v);
}

}  // namespace

Probe::Probe(const std::string& folder) {
    std::string program = folder + "/probe.gpe";
    testing::installProgram(NET_PROBE, program);
    testing::ProcessOptions options;
    options.setEnv = testing::headlessEnv(folder);
    options.setEnv["_"] = program;
    options.workingDirectory = folder;
    process_ =
        std::make_unique<testing::RunningProcess>(program, std::vector<std::string>{}, options);
    // The probe prints "ready" before it starts reading commands, so waiting for it here keeps
    // startup time out of the first command's limit.
    process_->readLineStartingWith("ready", 30);
}

std::string Probe::command(const std::string& line, int seconds) {
    process_->sendLine(line);
    std::string answer = process_->readLineStartingWith("= ", seconds);
    // Checked before the prefix is cut off, as substr(2) throws on a string shorter than two
    // characters.
    if (process_->timedOut()) return "(no answer to " + line + ")";
    return answer.substr(2);
}

// An empty answer means nothing has arrived yet, so it asks again, up to 100 times 20 ms apart.
// The text command gives for a timeout is not empty and ends the loop too.
std::string Probe::receive(int32_t id) {
    for (int i = 0; i < 100; ++i) {
        std::string text = command("receive|" + std::to_string(id));
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

std::string encodeMessage(const WireMessage& m) {
    std::string out = "KRVN";
    out += static_cast<char>(m.type);
    putInt(out, static_cast<int32_t>(m.payload.size()));
    putInt(out, m.a);
    putInt(out, m.b);
    out += m.payload;
    out.append(3, '\0');
    return out;
}

std::string encodeInt(int32_t value) {
    std::string out;
    putInt(out, value);
    return out;
}

// A message with the payload "forged" has 6 + 20 = 26 bytes, so its packet starts N L 00 1a. The
// length field has 16 bits, so bytes may hold at most 65535.
std::string frame(const std::string& bytes) {
    std::string out = "NL";
    out += static_cast<char>((bytes.size() >> 8) & 0xff);
    out += static_cast<char>(bytes.size() & 0xff);
    return out + bytes;
}

std::string registration(const std::string& name, bool hidden) {
    std::string payload(152, '\0');
    std::memcpy(&payload[4], "\xff\xff\xff\xff", 4);
    payload[8] = hidden ? 1 : 0;
    // At most 126 bytes of the name are copied, filling 9 to 134, so a zero byte always follows
    // it.
    std::memcpy(&payload[9], name.data(), std::min<size_t>(name.size(), 126));
    return payload;
}

RawPeer::~RawPeer() {
    close();
}

void RawPeer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Call close before connecting again, even after a failure, because fd_ is overwritten here.
bool RawPeer::connectTo(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = testing::loopbackAddress(port);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool RawPeer::sendBytes(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the other end into an error return instead of a SIGPIPE that would end the
        // test program.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawPeer::readExactly(char* bytes, size_t size, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    size_t done = 0;
    while (done < size) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{fd_, POLLIN, 0};
        // The time left is worked out anew each round, so bytes trickling in cannot stretch the
        // wait. A negative timeout would make poll wait forever, so it is ruled out first.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        ssize_t n = ::recv(fd_, bytes + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Header and body each get the full time limit. m is written only once all checks have passed.
bool RawPeer::readMessage(WireMessage& m, int milliseconds) {
    char header[4];
    if (!readExactly(header, 4, milliseconds)) return false;
    if (header[0] != 'N' || header[1] != 'L') return false;
    size_t length = (static_cast<size_t>(static_cast<uint8_t>(header[2])) << 8) |
                    static_cast<uint8_t>(header[3]);
    std::string bytes(length, '\0');
    if (!readExactly(bytes.data(), length, milliseconds)) return false;
    if (length < 20 || bytes.compare(0, 4, "KRVN") != 0) return false;
    int32_t l = getInt(&bytes[5]);
    if (l < 0 || static_cast<size_t>(l) + 20 != length) return false;
    m.type = static_cast<uint8_t>(bytes[4]);
    m.a = getInt(&bytes[9]);
    m.b = getInt(&bytes[13]);
    m.payload = bytes.substr(17, static_cast<size_t>(l));
    return true;
}

int32_t RawPeer::registerPlayer(const std::string& name, bool hidden) {
    if (!sendMessage({1, 0, 0, registration(name, hidden)})) return -1;
    WireMessage reply;
    if (!readMessage(reply) || reply.type != 2 || reply.b != 0) return -1;
    return reply.a;
}

RawListener::RawListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    sockaddr_in sa = testing::loopbackAddress(0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 16);
    socklen_t size = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size);
    port_ = ntohs(sa.sin_port);
}

RawListener::~RawListener() {
    ::close(fd_);
}

// The caller owns the returned descriptor and must close it or hand it to a RawPeer.
int RawListener::accept(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return -1;
    return ::accept(fd_, nullptr, nullptr);
}

}  // namespace korvane::nettest
