// The rival of the session benchmarks: the same relay written as plain POSIX code.
// A relay process forwards framed messages between the programs connected to it;
// the messages and their framing are byte for byte those of a session ("NL", the
// length in 16 bits big-endian, then the 120-byte chat message of 100 bytes of text),
// every socket has TCP_NODELAY as in the session, and the relay checks the sender of
// each message against its connection as the host does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::bench::plain {

// The roles, each a process of its own that prints "ready ID" when it is set up and
// ends when its standard input closes:
//   relay   listens on port, gives each connection an id, forwards by target id
//           (the frames of one read that go to one target in one send)
//   echo    sends every message back to its sender
//   sink    checks that numbered messages come in order; "end" is answered with
//           "ok COUNT" or "bad AT"
int runRelay(int port);
int runEcho(int port);
int runSink(int port);

// The bytes read from a connection, cut into frames.
class FrameReader {
  public:
    // The next whole frame (header included) at frame, waiting in blocking reads;
    // false when the connection ended.
    bool next(int fd, const uint8_t*& frame, size_t& size);
    // The next whole frame among the bytes already read, without reading.
    bool take(const uint8_t*& frame, size_t& size);
    // One read of what has arrived; false when the connection ended.
    bool fill(int fd);
    // Whether a whole frame waits among the bytes already read.
    bool hasFrame() const;

  private:
    static constexpr size_t kCapacity = 1 << 16;
    uint8_t bytes_[kCapacity];
    size_t start_ = 0;
    size_t end_ = 0;
};

// One program's connection to the relay, with blocking reads.
class Client {
  public:
    explicit Client(int port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int id() const { return id_; }
    int fd() const { return fd_; }
    bool hasMessage() const { return reader_.hasFrame(); }
    // A chat message of text to target, in one send.
    bool send(int target, const std::string& text);
    // The text and sender of the next chat message; false when the connection ended.
    bool receive(std::string& text, int& sender);

  private:
    int fd_ = -1;
    int id_ = -1;
    FrameReader reader_;
};

}  // namespace korvane::bench::plain
