/*
 * Starts and ends network sessions and carries the program's commands to the host. Both host and
 * join reset the old session, open connection_ and start the worker; later commands write to
 * connection_ themselves, while ids, replies and chat come back through lists shared with the
 * worker. The mutex guards that shared state, and changed_ wakes a command that waits on it.
 * Sockets are closed only after the worker has ended.
 */
#include "runtime/net/net_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/core/runtime_state.h"

namespace korvane {

namespace {

// How long the main thread waits for the host: 250 passes of the worker.
constexpr int kAnswerLimitMs = 2500;

class Locked {
  public:
    explicit Locked(NLmutex& mutex) : mutex_(mutex) { nlMutexLock(&mutex_); }
    ~Locked() { nlMutexUnlock(&mutex_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    NLmutex& mutex_;
};

// Waits on cond (mutex held) until done() holds or the time limit passes.
template <typename Done>
bool waitFor(NLcond& cond, NLmutex& mutex, Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
    // The condition is tested again after each wake-up, because changed_ is signalled for ids,
    // replies and the worker's end alike.
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // The cast drops fractions, so 1.6 ms left would become 1; adding 1 keeps the wait from
        // ending just short of the deadline.
        nlCondTimedWait(&cond, &mutex, static_cast<NLint>(left.count()) + 1);
    }
    return true;
}

}  // namespace

NetSession::NetSession() {
    nlMutexInit(&mutex_);
    nlCondInit(&changed_);
    if (nlInit()) nlSelectNetwork(NL_IP);
}

NetSession::~NetSession() {
    // The worker ends first, so the player list can be read without the lock. The forget messages
    // need connection_ still open, and the mutex must outlive every use of it.
    stopWorker();
    for (PlayerEntry& p : localPlayers_) {
        if (p.id < 0) continue;
        net::Message forget = net::makeMessage(net::kForget, 0, p.id);
        send(connection_, forget);
    }
    closeSockets();
    nlCondDestroy(&changed_);
    nlMutexDestroy(&mutex_);
    nlShutdown();
}

void NetSession::wakeWorker() {
    if (group_ != NL_INVALID) nlGroupWake(group_);
}

// Takes the lock itself and waits without a time limit. With no worker running it returns at once.
void NetSession::stopWorker() {
    Locked lock(mutex_);
    quitRequest_ = true;
    wakeWorker();
    // The worker notices at the top of its next pass, at most one poll limit away.
    while (workerRunning_) nlCondWait(&changed_, &mutex_);
}

// Takes no lock, so the worker must have ended: it uses the same sockets and lists. Setting the
// handles to NL_INVALID makes a second call harmless.
void NetSession::closeSockets() {
    if (listen_ != NL_INVALID) nlClose(listen_);
    if (connection_ != NL_INVALID) nlClose(connection_);
    listen_ = NL_INVALID;
    connection_ = NL_INVALID;
    for (NLsocket s : connections_) nlClose(s);
    connections_.clear();
    ready_.clear();
    hostIncoming_.clear();
    if (group_ != NL_INVALID) nlGroupDestroy(group_);
    group_ = NL_INVALID;
}

void NetSession::stopSession() {
    stopWorker();
    closeSockets();
}

void NetSession::resetSession() {
    // Must come before the clearing below, which runs unlocked and would otherwise pull entries
    // from under the worker.
    stopSession();
    localPlayers_.clear();
    registeredPlayers_.clear();
    incoming_.clear();
    replies_.clear();
    networkType_ = NL_IP;
    socketType_ = NL_RELIABLE_PACKETS;
    nextId_ = 101;
    // Ids belong to one session, so the next request has to register its hidden player again.
    requesterId_ = -1;
    nlShutdown();
    if (nlInit()) nlSelectNetwork(networkType_);
}

bool NetSession::startWorker() {
    group_ = nlGroupCreate();
    if (group_ == NL_INVALID) return false;
    // Set before the thread exists, so a stop right after the start waits for it.
    quitRequest_ = false;
    workerRunning_ = true;
    if (nlThreadCreate(&NetSession::workerMain, this, NL_FALSE) == nullptr) {
        // No thread will ever clear this flag, and stopWorker would wait for it forever.
        workerRunning_ = false;
        quitRequest_ = true;
        return false;
    }
    return true;
}

bool NetSession::host(NLushort port) {
    resetSession();
    listen_ = nlOpen(port, socketType_);
    if (listen_ == NL_INVALID) return false;
    if (!nlListen(listen_)) {
        nlClose(listen_);
        listen_ = NL_INVALID;
        return false;
    }
    // The hosting program also connects to its own listening port, so its players reach the host
    // side the same way as those of programs that join.
    connection_ = nlOpen(0, socketType_);
    if (connection_ == NL_INVALID) return false;
    NLaddress self;
    nlGetLocalAddr(connection_, &self);
    nlSetAddrPort(&self, port);
    if (!nlConnect(connection_, &self)) {
        nlClose(connection_);
        connection_ = NL_INVALID;
        return false;
    }
    role_ = 1;
    return startWorker();
}

bool NetSession::join(const char* address, NLushort port) {
    resetSession();
    connection_ = nlOpen(0, socketType_);
    if (connection_ == NL_INVALID) return false;
    NLaddress hostAddress;
    // An empty address means a host on this machine: the local address is used with the given
    // port.
    bool resolved = address[0] != '\0' ? nlGetAddrFromName(address, &hostAddress)
                                       : nlGetLocalAddr(connection_, &hostAddress);
    if (!resolved || !nlSetAddrPort(&hostAddress, port) || !nlConnect(connection_, &hostAddress)) {
        nlClose(connection_);
        connection_ = NL_INVALID;
        return false;
    }
    role_ = 0;
    if (!startWorker()) return false;
    net::Message hello = net::makeMessage(net::kHello, 0, 0);
    // A connection alone does not show that a host answers. The first request also registers the
    // hidden player, so a silent host can cost two waits of 2500 ms, 5 seconds in all.
    if (request(hello)) return true;
    stopSession();
    return false;
}

int32_t NetSession::registerLocalPlayer(const char* name, uint8_t hidden) {
    // The reference stays valid while waitFor gives up the mutex, because adding or removing other
    // entries of a std::list does not move this one.
    PlayerEntry& p = localPlayers_.emplace_back();
    p.hidden = hidden;
    std::strncpy(p.name, name, net::kMaxName);
    wakeWorker();
    // Without a worker (no session, or one whose worker has ended) no id can come.
    waitFor(changed_, mutex_, [&p, this] { return p.id >= 0 || !workerRunning_; });
    if (p.id < 0) {
        // The entry stays in the list; -2 tells it from one that still waits for its id (-1 or
        // -3).
        p.id = kGivenUp;
        return -1;
    }
    return p.id;
}

int32_t NetSession::addPlayer(const char* name) {
    Locked lock(mutex_);
    return registerLocalPlayer(name, 0);
}

void NetSession::removePlayer(int32_t id) {
    if (id < 0) return;
    net::Message forget = net::makeMessage(net::kForget, 0, id);
    sendToHost(forget);
}

// Text over the limit is refused, not cut, and target 0 addresses every player. True means that
// the message was written to the host, not that a player received it.
bool NetSession::sendChat(int32_t sender, int32_t target, const char* text, int32_t length) {
    if (length > net::kMaxPayload) return false;
    net::Message chat = net::makeMessage(net::kChat, target == 0 ? net::kEveryPlayer : target,
                                         sender, text, length);
    return sendToHost(chat);
}

bool NetSession::receive(int32_t id, RString& text, int32_t& sender) {
    net::MessagePtr m;
    {
        Locked lock(mutex_);
        // The buffer of the previous call is handed back under the lock, even when no message
        // waits now. If 256 are already there, it stays until the next message replaces it.
        if (spentBuffer_ && returnedBuffers_.size() < kSpareBuffers) {
            returnedBuffers_.push_back(std::move(spentBuffer_));
        }
        for (PlayerEntry& p : localPlayers_) {
            if (p.id != id) continue;
            if (p.messages.empty()) return false;
            m = std::move(p.messages.front());
            p.messages.pop_front();
            break;
        }
    }
    if (!m) return false;
    // The text is copied out after the lock; the buffer goes back at the next call.
    text = m->text();
    sender = m->b();
    spentBuffer_ = std::move(m);
    return true;
}

bool NetSession::request(net::Message& message) {
    NLsocket socket;
    uint8_t type = message.type();
    {
        Locked lock(mutex_);
        if (requesterId_ < 0) {
            int32_t id = registerLocalPlayer("", 1);
            if (id < 0) return false;
            requesterId_ = id;
        }
        message.setA(0);
        message.setB(requesterId_);
        // A reply left from an earlier request of the same type would pass for the answer to this
        // one.
        replies_.clear();
        socket = connection_;
    }
    // The write runs unlocked so that the worker can go on. A reply that comes before the lock is
    // taken again is not lost: waitFor looks at replies_ before it first waits.
    if (!send(socket, message)) return false;
    Locked lock(mutex_);
    bool answered = waitFor(changed_, mutex_, [&] {
        // A late reply to an earlier request of another kind is dropped.
        while (!replies_.empty() && replies_.front()->type() != type) replies_.pop_front();
        return !replies_.empty();
    });
    if (!answered) return false;
    message = *replies_.front();
    replies_.pop_front();
    return true;
}

bool NetSession::sendToHost(net::Message& message) {
    NLsocket socket;
    {
        // The worker drops the connection when the host goes; the write runs unlocked.
        Locked lock(mutex_);
        socket = connection_;
    }
    return send(socket, message);
}

// Stamps the magic bytes into the message just before writing, which is why it is not const. A
// partial write counts as failure.
bool NetSession::send(NLsocket socket, net::Message& message) {
    if (socket == NL_INVALID) return false;
    std::memcpy(message.bytes.data(), net::kMagic, sizeof net::kMagic);
    return nlWrite(socket, message.bytes.data(), message.wireSize()) == message.wireSize();
}

void createNetSession() {
    RuntimeState& state = runtimeState();
    if (state.net == nullptr) state.net = new NetSession;
}

void destroyNetSession() {
    RuntimeState& state = runtimeState();
    // Deleting null does nothing, so a second call is harmless.
    delete state.net;
    state.net = nullptr;
}

}  // namespace korvane
