// The network session commands and HTTPDOWNLOAD. Ids and ports given as texts are
// read as decimal numbers; a port of 0 or less means 26000.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

double SESSIONHOST(const RString& port);
double SESSIONJOIN(const RString& address, const RString& port);
RString SESSIONADDPLAYER(const RString& name);
double SESSIONREMOVEPLAYER(const RString& id);
double SESSIONSEND(const RString& sender, const RString& target, const RString& message);
RString SESSIONRECEIVE(const RString& id);
RString SESSIONSENDER();
double SESSIONPLAYERCOUNT();
RString SESSIONPLAYERID(double index);
RString SESSIONPLAYERNAME(const RString& id);
// This machine's addresses as "a.b.c.d:26000", joined with "|". Ends a running session.
RString LOCALADDRESSES();

// Reads the port text of the session commands: 26000 for 0 or less.
uint16_t sessionPort(const RString& port);

}  // namespace korvane
