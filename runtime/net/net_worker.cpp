// The session's worker thread: each pass registers new local players, reads what
// the host sent, and on the host accepts connections and serves their messages;
// then it waits in a poll on its sockets, woken early by the main thread, for at
// most 10 ms, so passes are never further apart than that.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/net/net_session.h"

namespace korvane {

namespace {

constexpr NLint kPassLimitMs = 10;
// Messages read from one connection in one pass, so that no peer starves the others.
constexpr int kReadsPerPass = 256;

}  // namespace

void* NetSession::workerMain(void* session) {
    static_cast<NetSession*>(session)->workerLoop();
    return nullptr;
}

void NetSession::workerLoop() {
    std::printf("{ %s thread - UP\n", role_ == 1 ? "server" : "client");
    std::fflush(stdout);
    nlGroupAddSocket(group_, connection_);
    if (listen_ != NL_INVALID) nlGroupAddSocket(group_, listen_);
    bool firstPass = true;
    for (;;) {
        nlMutexLock(&mutex_);
        bool quit = quitRequest_;
        nlMutexUnlock(&mutex_);
        if (quit) break;

        // Only sockets the last wait found ready are touched; the first pass looks at all.
        std::vector<NLsocket> ready;
        ready.swap(ready_);
        auto isReady = [&](NLsocket s) {
            return firstPass || std::find(ready.begin(), ready.end(), s) != ready.end();
        };
        firstPass = false;
        sendRegistrations();
        if (isReady(connection_)) readFromHost();
        if (listen_ != NL_INVALID) {
            if (isReady(listen_) && !acceptConnections(ready)) break;
            for (NLsocket s : ready) {
                if (s != connection_ && s != listen_) readConnection(s);
            }
            while (!hostIncoming_.empty()) {
                handleAsHost(hostIncoming_.front());
                if (spareBuffers_.size() < kSpareBuffers) {
                    spareBuffers_.push_back(std::move(hostIncoming_.front().message));
                }
                hostIncoming_.pop_front();
            }
            sendQueued();
        }
        handleFromHost();

        ready_.resize(connections_.size() + 2);
        NLint n = nlPollGroup(group_, NL_READ_STATUS, ready_.data(),
                              static_cast<NLint>(ready_.size()), kPassLimitMs);
        ready_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    nlMutexLock(&mutex_);
    quitRequest_ = true;
    workerRunning_ = false;
    nlCondBroadcast(&changed_);
    nlMutexUnlock(&mutex_);
    return;
}

void NetSession::sendRegistrations() {
    nlMutexLock(&mutex_);
    for (auto p = localPlayers_.begin(); p != localPlayers_.end();) {
        if (p->id == kGivenUp) {
            p = localPlayers_.erase(p);
            continue;
        }
        if (p->id == kWaitingForId) {
            uint8_t payload[net::kRegisterPayload] = {};
            net::writeInt32(payload + net::kRegisterIdOffset, kWaitingForId);
            payload[net::kRegisterHiddenOffset] = p->hidden;
            std::memcpy(payload + net::kRegisterNameOffset, p->name, net::kNameField);
            net::Message m = net::makeMessage(net::kRegister, 0, 0, payload, sizeof payload);
            p->id = kRegistrationSent;
            nlMutexUnlock(&mutex_);
            send(connection_, m);
            nlMutexLock(&mutex_);
        }
        ++p;
    }
    nlMutexUnlock(&mutex_);
}

net::Message& NetSession::readBuffer() {
    if (readBuffer_) return *readBuffer_;
    if (spareBuffers_.empty()) {
        readBuffer_ = std::make_unique<net::Message>();
    } else {
        readBuffer_ = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    }
    return *readBuffer_;
}

void NetSession::readFromHost() {
    if (connection_ == NL_INVALID) return;
    std::vector<net::MessagePtr> arrived;
    for (int i = 0; i < kReadsPerPass; ++i) {
        net::Message& m = readBuffer();
        NLint got = nlRead(connection_, m.bytes.data(), net::kMessageBufferSize);
        if (got == 0) break;
        if (got < 0) {
            NLenum error = nlGetError();
            if (error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC) {
                // The host is gone: the session keeps no connection, so commands fail
                // at once instead of waiting on a dead socket.
                nlMutexLock(&mutex_);
                nlClose(connection_);
                connection_ = NL_INVALID;
                nlMutexUnlock(&mutex_);
            }
            break;
        }
        if (!net::acceptMessage(m, got)) break;
        arrived.push_back(std::move(readBuffer_));
    }
    if (arrived.empty()) return;
    nlMutexLock(&mutex_);
    for (net::MessagePtr& m : arrived) incoming_.push_back(std::move(m));
    // Buffers whose text SESSIONRECEIVE has taken serve the next reads.
    while (!returnedBuffers_.empty() && spareBuffers_.size() < kSpareBuffers) {
        spareBuffers_.push_back(std::move(returnedBuffers_.back()));
        returnedBuffers_.pop_back();
    }
    nlMutexUnlock(&mutex_);
}

bool NetSession::acceptConnections(std::vector<NLsocket>& ready) {
    for (;;) {
        NLsocket s = nlAcceptConnection(listen_);
        if (s != NL_INVALID) {
            nlGroupAddSocket(group_, s);
            connections_.push_back(s);
            ready.push_back(s);  // what it sent with its connection is read this pass
            continue;
        }
        NLenum error = nlGetError();
        if (error != NL_NOT_LISTEN && error != NL_SYSTEM_ERROR) return true;
        nlMutexLock(&mutex_);
        nlClose(listen_);
        nlClose(connection_);
        listen_ = NL_INVALID;
        connection_ = NL_INVALID;
        nlMutexUnlock(&mutex_);
        std::printf("Cannot Accept connection\n");
        std::fflush(stdout);
        return false;
    }
}

void NetSession::readConnection(NLsocket socket) {
    for (int i = 0; i < kReadsPerPass; ++i) {
        net::Message& m = readBuffer();
        NLint got = nlRead(socket, m.bytes.data(), net::kMessageBufferSize);
        if (got == 0) return;
        if (got < 0) {
            NLenum error = nlGetError();
            // The program at the other end has gone, or its stream is out of step
            // and can never again be read as messages.
            if (error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC) {
                dropConnection(socket);
            }
            return;
        }
        if (!net::acceptMessage(m, got)) return;
        hostIncoming_.push_back({std::move(readBuffer_), socket});
    }
}

void NetSession::dropConnection(NLsocket socket) {
    nlGroupDeleteSocket(group_, socket);
    nlClose(socket);
    std::erase(connections_, socket);
    registeredPlayers_.remove_if([socket](const PlayerEntry& p) { return p.socket == socket; });
    std::erase_if(hostIncoming_, [socket](const HostIncoming& in) { return in.from == socket; });
}

void NetSession::sendLater(NLsocket socket, net::Message& message) {
    if (socket == NL_INVALID) return;
    auto batch = std::find_if(outgoing_.begin(), outgoing_.end(),
                              [socket](const OutgoingBatch& b) { return b.socket == socket; });
    if (batch == outgoing_.end()) {
        batch = outgoing_.emplace(outgoing_.end());
        batch->socket = socket;
    }
    std::memcpy(message.bytes.data(), net::kMagic, sizeof net::kMagic);
    batch->bytes.insert(batch->bytes.end(), message.bytes.begin(),
                        message.bytes.begin() + message.wireSize());
    batch->sizes.push_back(message.wireSize());
}

void NetSession::sendQueued() {
    // A connection that got nothing this pass gives up its batch; the others keep
    // their room for the next pass.
    std::erase_if(outgoing_, [](const OutgoingBatch& b) { return b.sizes.empty(); });
    for (OutgoingBatch& batch : outgoing_) {
        nlWritePackets(batch.socket, batch.bytes.data(), batch.sizes.data(),
                       static_cast<NLint>(batch.sizes.size()));
        batch.bytes.clear();
        batch.sizes.clear();
    }
}

void NetSession::handleFromHost() {
    nlMutexLock(&mutex_);
    bool changed = false;
    for (net::MessagePtr& m : incoming_) {
        if (m->type() == net::kChat) {
            for (PlayerEntry& p : localPlayers_) {
                if (p.id == m->a()) {
                    p.messages.push_back(std::move(m));
                    break;
                }
            }
            continue;
        }
        if (m->b() != 0) continue;
        if (m->type() == net::kRegistered) {
            for (PlayerEntry& p : localPlayers_) {
                if (p.id == kRegistrationSent) {
                    p.id = m->a();
                    changed = true;
                    break;
                }
            }
        } else if (m->type() >= 100) {
            replies_.push_back(std::move(m));
            changed = true;
        }
    }
    incoming_.clear();
    if (changed) nlCondBroadcast(&changed_);
    nlMutexUnlock(&mutex_);
}

}  // namespace korvane
