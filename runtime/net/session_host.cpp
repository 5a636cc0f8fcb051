// The host's side of the session: registering players, forwarding chat and
// answering requests. Every message is checked against the connection it came on,
// so no program can speak as, or remove, another program's player.
#include <cstring>

#include "runtime/net/net_session.h"

namespace korvane {

// Gives null for an unknown id. The pointer leads into registeredPlayers_ and is good only until
// that entry is removed.
const PlayerEntry* NetSession::findRegistered(int32_t id) const {
    for (const PlayerEntry& p : registeredPlayers_) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// An unknown id belongs to nobody, so it fails here like a player of another connection.
bool NetSession::ownsPlayer(NLsocket socket, int32_t id) const {
    const PlayerEntry* p = findRegistered(id);
    return p != nullptr && p->socket == socket;
}

void NetSession::handleAsHost(HostIncoming& incoming) {
    net::Message& m = *incoming.message;
    NLsocket from = incoming.from;
    // A names a target only in chat; any other message that names one is passed over.
    if (m.type() != net::kChat && m.a() != 0) return;
    switch (m.type()) {
        case net::kRegister:
            // registerPlayer reads fixed offsets up to the end of the name, so a shorter payload
            // is dropped before it gets there.
            if (m.length() >= net::kRegisterPayload) registerPlayer(m, from);
            return;
        case net::kChat:
            if (ownsPlayer(from, m.b())) forwardChat(m);
            return;
        case net::kForget:
            if (ownsPlayer(from, m.b())) {
                registeredPlayers_.remove_if([&m](const PlayerEntry& p) { return p.id == m.b(); });
            }
            return;
        case net::kCountRequest:
        case net::kHello:
            if (ownsPlayer(from, m.b())) answerRequest(m, from);
            return;
        case net::kIdRequest:
        case net::kNameRequest:
            // These two read an int32 from the payload, so at least 4 bytes must have come; the
            // requests above need none.
            if (m.length() >= 4 && ownsPlayer(from, m.b())) answerRequest(m, from);
            return;
        default:
            return;
    }
}

// The host alone gives out ids, counting up from nextId_; the id field in the payload is not read.
// The reply carries the new id in A.
void NetSession::registerPlayer(const net::Message& m, NLsocket socket) {
    PlayerEntry& p = registeredPlayers_.emplace_back();
    p.socket = socket;
    p.id = nextId_++;
    p.hidden = m.payload()[net::kRegisterHiddenOffset];
    // Copies 126 bytes whatever the name's length and sets the zero itself, so a name field sent
    // without one still ends.
    std::memcpy(p.name, m.payload() + net::kRegisterNameOffset, net::kMaxName);
    p.name[net::kMaxName] = '\0';
    net::Message reply = net::makeMessage(net::kRegistered, p.id, 0);
    sendLater(socket, reply);
}

// B stays untouched, so the receiver sees who sent the chat. A single target that is not
// registered drops the message silently.
void NetSession::forwardChat(net::Message& m) {
    if (m.a() != net::kEveryPlayer) {
        if (const PlayerEntry* p = findRegistered(m.a())) sendLater(p->socket, m);
        return;
    }
    // Each visible player gets its own copy addressed to it, so every receiving
    // program delivers it to that player.
    for (const PlayerEntry& p : registeredPlayers_) {
        // Hidden players get no chat meant for everyone but can still be addressed by id. The
        // sender is not left out, so a visible one gets its own message too.
        if (p.hidden != 0 || p.socket == NL_INVALID) continue;
        m.setA(p.id);
        sendLater(p.socket, m);
    }
}

// Each reply repeats the request's type and names the requester in A, with 0 in B.
void NetSession::answerRequest(const net::Message& m, NLsocket socket) {
    int32_t requester = m.b();
    net::Message reply;
    switch (m.type()) {
        case net::kCountRequest: {
            int32_t count = 0;
            for (const PlayerEntry& p : registeredPlayers_) count += p.hidden == 0 ? 1 : 0;
            reply = net::makeIntMessage(net::kCountRequest, requester, 0, count);
            break;
        }
        case net::kIdRequest: {
            int32_t index = m.payloadInt();
            int32_t id = 0;
            // The index counts visible players only, in order of registration. With 5 visible, 6
            // hidden and 7 visible, index 1 gives 7; a negative index or one past the last gives
            // 0.
            for (const PlayerEntry& p : registeredPlayers_) {
                if (index < 0) break;
                if (p.hidden != 0) continue;
                if (index-- == 0) {
                    id = p.id;
                    break;
                }
            }
            reply = net::makeIntMessage(net::kIdRequest, requester, 0, id);
            break;
        }
        case net::kNameRequest: {
            const PlayerEntry* p = findRegistered(m.payloadInt());
            // An unknown id is answered with an empty name, so the requester still gets a reply.
            const char* name = p != nullptr ? p->name : "";
            reply = net::makeMessage(net::kNameRequest, requester, 0, name,
                                     static_cast<int32_t>(std::strlen(name)));
            break;
        }
        // handleAsHost lets only four types through, so this is kHello; the 1 is its whole answer.
        default:
            reply = net::makeIntMessage(net::kHello, requester, 0, 1);
            break;
    }
    sendLater(socket, reply);
}

}  // namespace korvane
