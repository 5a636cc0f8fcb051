// Addresses: names resolved, local addresses, ports and text forms.
#include "runtime/net/nl.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/net/nl_layer.h"

namespace korvane {

using nl::fail;
using nl::findSocket;
using nl::Layer;
using nl::layer;

NLboolean nlGetAddrFromName(const NLbyte* name, NLaddress* address) {
    if (name == nullptr || address == nullptr) return fail(NL_NULL_POINTER);
    // Cleared before any step that can fail, so a caller that ignores the result still sees an
    // address marked invalid.
    address->valid = NL_FALSE;
    std::string host = name;
    NLushort port = 0;
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        port = static_cast<NLushort>(std::atoi(host.c_str() + colon + 1));
        host.resize(colon);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return fail(NL_BAD_ADDR);
    }
    // The hints allow only AF_INET, which makes this cast sound. The resolver gives the host in
    // network byte order already, as NLaddress keeps it.
    address->host = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    address->port = port;
    address->valid = NL_TRUE;
    ::freeaddrinfo(found);
    return NL_TRUE;
}

// Asks the system for the bound address, which is how a caller learns the port picked when a
// socket was opened on port 0. findSocket has already set the error when the number is unknown.
NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    auto s = findSocket(socket);
    if (!s) return NL_FALSE;
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
        return fail(NL_SYSTEM_ERROR);
    }
    // A socket bound to every address answers on this machine's loopback.
    address->host =
        sa.sin_addr.s_addr == htonl(INADDR_ANY) ? htonl(INADDR_LOOPBACK) : sa.sin_addr.s_addr;
    address->port = ntohs(sa.sin_port);
    address->valid = NL_TRUE;
    return NL_TRUE;
}

// Gathers the IPv4 interface addresses and hands out the layer's own array, so the caller must not
// free it.
NLaddress* nlGetAllLocalAddr(NLint* count) {
    if (count == nullptr) return fail(NL_NULL_POINTER), nullptr;
    Layer& l = layer();
    std::vector<NLaddress> found;
    NLaddress loopback;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return fail(NL_SYSTEM_ERROR), nullptr;
    // Held through the swap at the end because lastPort and localAddresses are shared by all
    // threads.
    std::lock_guard<nl::Lock> guard(l.lock);
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        NLaddress a;
        a.host = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        a.port = l.lastPort;
        a.valid = NL_TRUE;
        // The loopback address reaches nobody else; it is given only when alone.
        if (a.host == htonl(INADDR_LOOPBACK)) {
            loopback = a;
        } else {
            found.push_back(a);
        }
    }
    ::freeifaddrs(list);
    if (found.empty() && loopback.valid) found.push_back(loopback);
    l.localAddresses = std::move(found);
    *count = static_cast<NLint>(l.localAddresses.size());
    return l.localAddresses.data();
}

NLboolean nlSetAddrPort(NLaddress* address, NLushort port) {
    if (address == nullptr) return fail(NL_NULL_POINTER);
    address->port = port;
    return NL_TRUE;
}

NLbyte* nlAddrToString(const NLaddress* address, NLbyte* string) {
    if (address == nullptr || string == nullptr) return fail(NL_NULL_POINTER), nullptr;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address->host);
    std::snprintf(string, 32, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3],
                  static_cast<unsigned>(address->port));
    return string;
}

}  // namespace korvane
