// The network layer's start and stop, its modes, its errors and the table of its
// sockets and groups.
#include "runtime/net/nl.h"

#include <sys/socket.h>

#include "runtime/net/nl_layer.h"

namespace korvane {

namespace nl {

namespace {

thread_local NLenum lastError = NL_NO_ERROR;

}  // namespace

void setError(NLenum error) {
    lastError = error;
}

// Never destroyed: a detached thread may still be leaving while the process exits.
Layer& layer() {
    static Layer* instance = new Layer;
    return *instance;
}

std::shared_ptr<Socket> findSocket(NLsocket id) {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (id < 0 || static_cast<size_t>(id) >= l.sockets.size() || !l.sockets[id]) {
        setError(NL_INVALID_SOCKET);
        return nullptr;
    }
    return l.sockets[id];
}

std::shared_ptr<Group> findGroup(NLint id) {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (id < 0 || static_cast<size_t>(id) >= l.groups.size() || !l.groups[id]) {
        setError(NL_INVALID_GROUP);
        return nullptr;
    }
    return l.groups[id];
}

NLsocket addSocket(Layer& l, std::shared_ptr<Socket> s) {
    l.sockets.push_back(std::move(s));
    return static_cast<NLsocket>(l.sockets.size() - 1);
}

}  // namespace nl

using nl::fail;
using nl::Group;
using nl::Layer;
using nl::layer;
using nl::Socket;

NLboolean nlInit() {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    ++l.starts;
    return NL_TRUE;
}

void nlShutdown() {
    Layer& l = layer();
    std::vector<std::shared_ptr<Socket>> closing;
    std::vector<std::shared_ptr<Group>> groups;
    {
        std::lock_guard<nl::Lock> guard(l.lock);
        if (l.starts == 0 || --l.starts > 0) return;
        // The slots stay, emptied: socket numbers are never given twice.
        for (auto& s : l.sockets) closing.push_back(std::move(s));
        for (auto& g : l.groups) groups.push_back(std::move(g));
        l.blocking = false;
    }
    // A thread still inside a call on one of these sockets keeps it until it returns.
    for (auto& s : closing) {
        if (s) ::shutdown(s->fd, SHUT_RDWR);
    }
}

NLboolean nlSelectNetwork(NLenum network) {
    if (network != NL_IP) return fail(NL_INVALID_ENUM);
    return NL_TRUE;
}

NLenum nlGetError() {
    return nl::lastError;
}

NLboolean nlEnable(NLenum name) {
    if (name == NL_BLOCKING_IO) {
        std::lock_guard<nl::Lock> guard(layer().lock);
        layer().blocking = true;
        return NL_TRUE;
    }
    if (name == NL_SOCKET_STATS) return NL_TRUE;
    return fail(NL_INVALID_ENUM);
}

NLboolean nlDisable(NLenum name) {
    if (name == NL_BLOCKING_IO) {
        std::lock_guard<nl::Lock> guard(layer().lock);
        layer().blocking = false;
        return NL_TRUE;
    }
    if (name == NL_SOCKET_STATS) return NL_TRUE;
    return fail(NL_INVALID_ENUM);
}

}  // namespace korvane
