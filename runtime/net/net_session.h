// The network session: one program hosts, others join, each adds named players,
// and players send text messages to each other through the host. Once a session is
// hosted or joined a worker thread does all receiving, registering and forwarding;
// the commands run on the main thread and meet the worker under one mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "runtime/core/rstring.h"
#include "runtime/net/nl.h"
#include "runtime/net/session_message.h"

namespace korvane {

// Read buffers kept for reuse: a pass's worth of reads, so that a steady stream of
// messages costs no allocation and no growing and trimming of the heap.
constexpr size_t kSpareBuffers = 256;

// Player ids of local players before the host has answered.
constexpr int32_t kWaitingForId = -1;
constexpr int32_t kRegistrationSent = -3;
constexpr int32_t kGivenUp = -2;

struct PlayerEntry {
    NLsocket socket = NL_INVALID;  // registered players: the connection of their program
    int32_t id = kWaitingForId;
    uint8_t hidden = 0;
    char name[net::kNameField + 1] = {};
    std::deque<net::MessagePtr> messages;  // received chat, oldest first
};

// The messages the host writes to one connection in one pass, as they go on the wire.
struct OutgoingBatch {
    NLsocket socket = NL_INVALID;
    std::vector<uint8_t> bytes;
    std::vector<NLint> sizes;
};

// A message the host received, with the connection it came on.
struct HostIncoming {
    net::MessagePtr message;
    NLsocket from = NL_INVALID;
};

class NetSession {
  public:
    // Idle: no sockets, no worker; the network layer is started.
    NetSession();
    // Stops the worker, tells the host to forget our players, closes and frees all.
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Ends whatever session exists and starts the network layer afresh.
    void resetSession();
    bool host(NLushort port);
    bool join(const char* address, NLushort port);
    // The new player's id, or -1 when the host did not give one in time.
    int32_t addPlayer(const char* name);
    void removePlayer(int32_t id);
    bool sendChat(int32_t sender, int32_t target, const char* text, int32_t length);
    // Takes the oldest message of local player id: its text and its sender (B).
    // False when there is none.
    bool receive(int32_t id, RString& text, int32_t& sender);
    // Sends a request as the hidden requester player and waits for the host's
    // reply of the same type, which replaces message. False when none came.
    bool request(net::Message& message);

  private:
    void stopSession();
    void stopWorker();
    void closeSockets();
    bool startWorker();
    bool send(NLsocket socket, net::Message& message);
    // Sends on the connection to the host as it stands now.
    bool sendToHost(net::Message& message);
    // Appends a local player and waits for its id (the mutex is held); -1 on time-out.
    int32_t registerLocalPlayer(const char* name, uint8_t hidden);
    void wakeWorker();

    // The worker thread and its pass, in net_worker.cpp.
    static void* workerMain(void* session);
    void workerLoop();
    void sendRegistrations();
    void readFromHost();
    // The buffer the next read goes into; an accepted message is moved out of it.
    net::Message& readBuffer();
    // Accepts every waiting connection and adds it to ready; false when the listen
    // socket is broken (the session then ends).
    bool acceptConnections(std::vector<NLsocket>& ready);
    void readConnection(NLsocket socket);
    void dropConnection(NLsocket socket);
    void handleFromHost();
    // The host's writes of one pass: queued in order per connection, then each
    // connection's go out together.
    void sendLater(NLsocket socket, net::Message& message);
    void sendQueued();
    // The host's side, in session_host.cpp.
    void handleAsHost(HostIncoming& incoming);
    const PlayerEntry* findRegistered(int32_t id) const;  // nullptr when unknown
    bool ownsPlayer(NLsocket socket, int32_t id) const;
    void forwardChat(net::Message& message);
    void registerPlayer(const net::Message& message, NLsocket socket);
    void answerRequest(const net::Message& message, NLsocket socket);

    int32_t nextId_ = 101;
    int32_t requesterId_ = -1;
    uint8_t role_ = 0;  // 1 host, 0 client
    NLsocket listen_ = NL_INVALID;
    NLsocket connection_ = NL_INVALID;
    std::list<PlayerEntry> localPlayers_;
    std::list<PlayerEntry> registeredPlayers_;  // host only; changed by the worker alone
    NLenum networkType_ = NL_IP;
    NLenum socketType_ = NL_RELIABLE_PACKETS;
    bool quitRequest_ = true;
    bool workerRunning_ = false;
    NLmutex mutex_ = nullptr;
    NLcond changed_ = nullptr;              // the worker signals ids, replies and its end
    NLint group_ = NL_INVALID;              // the worker's sockets, and its wake-up
    std::deque<net::MessagePtr> incoming_;  // from the host, for the client side
    std::deque<net::MessagePtr> replies_;
    std::vector<net::MessagePtr> returnedBuffers_;  // taken by receive, for the worker
    net::MessagePtr spentBuffer_;                   // main thread: the one receive read last
    // Worker only.
    net::MessagePtr readBuffer_;
    std::vector<net::MessagePtr> spareBuffers_;
    std::vector<NLsocket> connections_;
    std::vector<NLsocket> ready_;
    std::deque<HostIncoming> hostIncoming_;
    std::vector<OutgoingBatch> outgoing_;
};

// Start-up and shut-down of the runtime's session (RuntimeState::net).
void createNetSession();
void destroyNetSession();

}  // namespace korvane
