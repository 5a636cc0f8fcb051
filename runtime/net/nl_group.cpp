// Socket groups and the poll that waits on them.
#include "runtime/net/nl.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/net/nl_layer.h"

namespace korvane {

using nl::fail;
using nl::findGroup;
using nl::flushPending;
using nl::Group;
using nl::Layer;
using nl::layer;
using nl::readyWithoutSocket;
using nl::Socket;

// The pipe is made before the layer lock is taken; if the layer is not started, dropping g closes
// both ends again. The lowest emptied slot is used first, so group numbers do come back after a
// destroy, unlike socket numbers.
NLint nlGroupCreate() {
    auto g = std::make_shared<Group>();
    int ends[2];
    // Both ends must be non-blocking: the poll drains the pipe until a read finds nothing, and a
    // wake must not hang on a full pipe.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    g->wakeRead = ends[0];
    g->wakeWrite = ends[1];
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (l.starts == 0) return fail(NL_NO_NETWORK), NL_INVALID;
    for (size_t i = 0; i < l.groups.size(); ++i) {
        if (!l.groups[i]) {
            l.groups[i] = std::move(g);
            return static_cast<NLint>(i);
        }
    }
    l.groups.push_back(std::move(g));
    return static_cast<NLint>(l.groups.size() - 1);
}

// Only the table's reference goes. A poll still running on the group holds its own, so the pipe
// stays open until that poll returns. The member sockets are known by number only and stay open.
NLboolean nlGroupDestroy(NLint group) {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    l.groups[group].reset();
    return NL_TRUE;
}

// Adding a member again succeeds and changes nothing; a second entry would make one poll report
// the socket twice. A poll already waiting works on its own copy of the members and sees the new
// one at its next call.
NLboolean nlGroupAddSocket(NLint group, NLsocket socket) {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    if (socket < 0 || static_cast<size_t>(socket) >= l.sockets.size() || !l.sockets[socket]) {
        return fail(NL_INVALID_SOCKET);
    }
    auto& members = l.groups[group]->sockets;
    if (std::find(members.begin(), members.end(), socket) == members.end()) {
        members.push_back(socket);
    }
    return NL_TRUE;
}

// The socket number is not checked against the table, so a socket already closed can still be
// taken out, and removing one that is no member also succeeds.
NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket) {
    Layer& l = layer();
    std::lock_guard<nl::Lock> guard(l.lock);
    if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
        return fail(NL_INVALID_GROUP);
    }
    std::erase(l.groups[group]->sockets, socket);
    return NL_TRUE;
}

// Works in three steps: copy the members, pick those ready from memory alone, then ask the system
// about the rest. The layer lock covers only the copy, so other threads can use the layer during
// the wait, and the shared pointers keep each descriptor open until the call returns.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout) {
    if (name != NL_READ_STATUS) return fail(NL_INVALID_ENUM), NL_INVALID;
    if (sockets == nullptr) return fail(NL_NULL_POINTER), NL_INVALID;
    std::shared_ptr<Group> g;
    std::vector<NLsocket> ids;
    std::vector<std::shared_ptr<Socket>> members;
    {
        Layer& l = layer();
        std::lock_guard<nl::Lock> guard(l.lock);
        if (group < 0 || static_cast<size_t>(group) >= l.groups.size() || !l.groups[group]) {
            return fail(NL_INVALID_GROUP), NL_INVALID;
        }
        g = l.groups[group];
        for (NLsocket id : g->sockets) {
            // A closed socket may still be listed in the group; it is passed over.
            if (static_cast<size_t>(id) >= l.sockets.size() || !l.sockets[id]) continue;
            ids.push_back(id);
            members.push_back(l.sockets[id]);
        }
    }
    NLint count = 0;
    bool writesWaiting = false;
    std::vector<bool> chosen(members.size(), false);
    for (size_t i = 0; i < members.size(); ++i) {
        Socket& s = *members[i];
        {
            std::lock_guard<nl::Lock> guard(s.writeLock);
            if (flushPending(s) && s.hasPending()) writesWaiting = true;
        }
        // Packets already received into inbound are invisible to the system's poll, which would
        // otherwise wait although a read could succeed at once.
        if (count < number && readyWithoutSocket(s)) {
            sockets[count++] = ids[i];
            chosen[i] = true;
        }
    }
    // Held-back bytes go out as the peer takes them: look again soon.
    if (count > 0) timeout = 0;
    // With bytes held back, a timeout of -1 or 500 becomes 1, while 0 stays 0. The call can
    // therefore give 0 before the caller's time is up, and the next call flushes again.
    if (writesWaiting && (timeout < 0 || timeout > 1)) timeout = 1;

    std::vector<pollfd> fds;
    // The wake pipe takes entry 0, so member i is found at fds[i + 1].
    fds.push_back({g->wakeRead, POLLIN, 0});
    for (auto& s : members) fds.push_back({s->fd, POLLIN, 0});
    int ready;
    // A signal that interrupts the wait starts it again with the full timeout.
    do {
        ready = ::poll(fds.data(), fds.size(), timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return fail(NL_SYSTEM_ERROR), NL_INVALID;
    if (fds[0].revents != 0) {
        char drain[64];
        // Several wakes may have piled up; all are taken here, so they end one poll together
        // rather than one poll each.
        while (::read(g->wakeRead, drain, sizeof drain) > 0) {
        }
    }
    for (size_t i = 0; i < members.size() && count < number; ++i) {
        // A hangup or error counts as ready too, so that the caller reads and learns of the end.
        // Sockets chosen earlier are skipped to keep them from appearing twice.
        if (!chosen[i] && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            sockets[count++] = ids[i];
        }
    }
    return count;
}

// The byte stays in the pipe until a poll drains it, so a wake sent just before a poll starts
// still ends that poll.
NLboolean nlGroupWake(NLint group) {
    auto g = findGroup(group);
    if (!g) return NL_FALSE;
    char one = 1;
    // EAGAIN means the pipe is full of wakes not yet taken, so the poll will end anyway and the
    // call succeeds.
    if (::write(g->wakeWrite, &one, 1) < 0 && errno != EAGAIN) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

}  // namespace korvane
