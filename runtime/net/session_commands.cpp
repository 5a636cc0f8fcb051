/*
 * Turns the texts and numbers of the session commands into calls on the runtime's NetSession and
 * its answers back into texts and numbers. The session may be absent, so it is tested before each
 * use. The three player queries build a request message, and the answer is read from that same
 * message. SESSIONRECEIVE and SESSIONSENDER are tied together by lastSender, so the sender must be
 * asked for before the next receive.
 */
#include "runtime/net/session_commands.h"

#include <cstring>
#include <string>

#include "runtime/core/numeric_convert.h"
#include "runtime/core/runtime_state.h"
#include "runtime/net/net_session.h"

namespace korvane {

namespace {

constexpr uint16_t kDefaultPort = 26000;
constexpr size_t kAddressesSize = 4096;

// The B of the message SESSIONRECEIVE took last.
int32_t lastSender = 0;

NetSession* session() {
    return runtimeState().net;
}

int32_t idOf(const RString& text) {
    return toInt32(text.to_number());
}

// SESSIONRECEIVE is asked for the same player every frame: the id text read last is
// kept with its number, so a text is read as a number only when it changes.
int32_t receiverIdOf(const RString& text) {
    static char lastText[16];
    static int32_t lastLength = -1;
    static int32_t lastId = 0;
    int32_t length = text.length();
    // The length is compared first: it keeps memcmp inside the 16 bytes, and the -1 of an empty
    // cache matches no text.
    if (length == lastLength &&
        std::memcmp(text.c_text(), lastText, static_cast<size_t>(length)) == 0)
        return lastId;
    lastId = idOf(text);
    // A text of 16 bytes or more is not kept: -1 marks the cache as empty, so such an id is
    // converted on every call.
    lastLength = length < static_cast<int32_t>(sizeof lastText) ? length : -1;
    if (lastLength >= 0) std::memcpy(lastText, text.c_text(), static_cast<size_t>(length));
    return lastId;
}

}  // namespace

// The number is cut to 16 bits: 70000 becomes 4464, while 65536 becomes 0 and so gives the
// default.
uint16_t sessionPort(const RString& port) {
    int32_t value = toInt32(port.to_number());
    uint16_t truncated = static_cast<uint16_t>(value);
    return value <= 0 || truncated == 0 ? kDefaultPort : truncated;
}

double SESSIONHOST(const RString& port) {
    if (session() == nullptr) return 0;
    return session()->host(sessionPort(port)) ? 1 : 0;
}

double SESSIONJOIN(const RString& address, const RString& port) {
    if (session() == nullptr) return 0;
    return session()->join(address.c_text(), sessionPort(port)) ? 1 : 0;
}

RString SESSIONADDPLAYER(const RString& name) {
    if (session() == nullptr) return "-1";
    return RString(static_cast<double>(session()->addPlayer(name.c_text())));
}

double SESSIONREMOVEPLAYER(const RString& id) {
    if (session() != nullptr) session()->removePlayer(idOf(id));
    return 1;
}

double SESSIONSEND(const RString& sender, const RString& target, const RString& message) {
    if (session() == nullptr) return 0;
    return session()->sendChat(idOf(sender), idOf(target), message.c_text(), message.length()) ? 1
                                                                                               : 0;
}

RString SESSIONRECEIVE(const RString& id) {
    RString text;
    if (session() != nullptr) session()->receive(receiverIdOf(id), text, lastSender);
    return text;
}

RString SESSIONSENDER() {
    return RString(lastSender);
}

double SESSIONPLAYERCOUNT() {
    // m carries the request out and the answer back, so its payload has meaning only after request
    // gave true.
    net::Message m = net::makeMessage(net::kCountRequest, 0, 0);
    if (session() == nullptr || !session()->request(m)) return 0;
    return m.payloadInt();
}

RString SESSIONPLAYERID(double index) {
    net::Message m = net::makeIntMessage(net::kIdRequest, 0, 0, toInt32(index));
    if (session() == nullptr || !session()->request(m)) return "0";
    return RString(static_cast<double>(m.payloadInt()));
}

RString SESSIONPLAYERNAME(const RString& id) {
    net::Message m = net::makeIntMessage(net::kNameRequest, 0, 0, idOf(id));
    if (session() == nullptr || !session()->request(m)) return "NO_DATA";
    return RString(m.text());
}

RString LOCALADDRESSES() {
    // Must come before the probe: a session hosted on the default port would keep the probe from
    // binding it, and the result would be empty.
    if (session() != nullptr) session()->resetSession();
    NLsocket probe = nlOpen(kDefaultPort, NL_RELIABLE_PACKETS);
    if (probe == NL_INVALID) return RString();
    NLint count = 0;
    NLaddress* addresses = nlGetAllLocalAddr(&count);
    nlClose(probe);
    std::string joined;
    for (NLint i = 0; i < count && addresses != nullptr; ++i) {
        char text[32];
        joined += nlAddrToString(&addresses[i], text);
        // Stops when less than one 32-byte address text still fits into 4096, and does so before
        // the separator, so the list never ends in "|".
        if (joined.size() + 32 > kAddressesSize) break;
        if (i + 1 < count) joined += '|';
    }
    return RString(joined.c_str());
}

}  // namespace korvane
