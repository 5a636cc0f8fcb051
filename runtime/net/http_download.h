// HTTPDOWNLOAD: fetches http://host:port/path into a file with an HTTP/1.0 GET.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// 1 when the whole response was received: the server closed the stream, the status
// was 2xx and, when Content-Length was given, exactly that many body bytes came.
// The body goes to a temporary file beside the target, renamed over it only then,
// so a failed download leaves the file that was there. A server silent for 30
// seconds ends the download with 0.
double HTTPDOWNLOAD(const RString& host, const RString& path, double port, const RString& file);

}  // namespace korvane
