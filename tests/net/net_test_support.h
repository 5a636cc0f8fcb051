// Helpers of the network tests: the probe program driven line by line, and a raw
// peer that speaks the session protocol through plain sockets, so the bytes on the
// wire are checked without our network layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/run_process.h"

namespace korvane::nettest {

using testing::freePort;

// The net probe in a program folder of its own, headless.
class Probe {
  public:
    explicit Probe(const std::string& folder);
    // Runs one command line ("host|5000") and gives its answer.
    std::string command(const std::string& line, int seconds = 15);
    // SESSIONRECEIVE for id until a text comes (empty after about two seconds).
    std::string receive(int32_t id);
    testing::RunningProcess& process() { return *process_; }
    testing::ProcessResult finish() { return process_->finish(); }

  private:
    std::unique_ptr<testing::RunningProcess> process_;
};

// A session message as it travels: magic, type, L, A, B, payload, 3 bytes padding.
struct WireMessage {
    uint8_t type = 0;
    int32_t a = 0;
    int32_t b = 0;
    std::string payload;
};
std::string encodeMessage(const WireMessage& m);
std::string encodeInt(int32_t value);
// A reliable packet: "NL", the length big-endian in 16 bits, the bytes.
std::string frame(const std::string& bytes);
// The payload of a registration (type 1).
std::string registration(const std::string& name, bool hidden);

class RawPeer {
  public:
    RawPeer() = default;
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connectTo(int port);
    // Takes the connection of an accepted socket.
    explicit RawPeer(int fd) : fd_(fd) {}
    bool sendBytes(const std::string& bytes);
    bool sendMessage(const WireMessage& m) { return sendBytes(frame(encodeMessage(m))); }
    // The next message, or false when none comes within milliseconds (or the
    // bytes are no valid packet and message).
    bool readMessage(WireMessage& m, int milliseconds = 3000);
    // Registers a player and gives the id the host answered, or -1.
    int32_t registerPlayer(const std::string& name, bool hidden = false);
    void close();
    int fd() const { return fd_; }

  private:
    bool readExactly(char* bytes, size_t size, int milliseconds);
    int fd_ = -1;
};

// A listening socket on loopback for the tests that play the host themselves.
class RawListener {
  public:
    RawListener();
    ~RawListener();
    int port() const { return port_; }
    // The next connection, or -1 when none comes within milliseconds.
    int accept(int milliseconds = 5000);

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace korvane::nettest
