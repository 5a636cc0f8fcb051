// The network session commands and HTTPDOWNLOAD. Ids and ports given as texts are
// read as decimal numbers; a port of 0 or less means 26000.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Hosts a session on port: 1 when hosting started, else 0.
double SESSIONHOST(const RString& port);
// Joins the session hosted at address and port: 1 when joined, else 0.
double SESSIONJOIN(const RString& address, const RString& port);
// Adds a local player to the session: the new player's id as text, or "-1".
RString SESSIONADDPLAYER(const RString& name);
// Removes the local player id from the session; always 1.
double SESSIONREMOVEPLAYER(const RString& id);
// Sends a chat message from player sender to player target: 1 when it was written, else 0.
double SESSIONSEND(const RString& sender, const RString& target, const RString& message);
// The oldest message for local player id, or the empty text; SESSIONSENDER then names who sent it.
RString SESSIONRECEIVE(const RString& id);
// The id of the player who sent the message SESSIONRECEIVE gave last, as text.
RString SESSIONSENDER();
// The number of players the session shows; 0 when the host does not answer.
double SESSIONPLAYERCOUNT();
// The id of the player at index as text; "0" when there is none or the host does not answer.
RString SESSIONPLAYERID(double index);
// The name of player id; "NO_DATA" when the host does not answer.
RString SESSIONPLAYERNAME(const RString& id);
// This machine's addresses as "a.b.c.d:26000", joined with "|". Ends a running session.
RString LOCALADDRESSES();

// Reads the port text of the session commands: 26000 for 0 or less.
uint16_t sessionPort(const RString& port);

}  // namespace korvane
