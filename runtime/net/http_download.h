// HTTPDOWNLOAD: fetches http://host:port/path into a file with an HTTP/1.0 GET.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// 1 when the whole response was received: the server closed the stream, the status
// was 2xx and, when Content-Length was given, exactly that many body bytes came.
// The body goes to a temporary file beside the target, renamed over it only then,
// so a failed download leaves the file that was there. A server silent for 30
// seconds, a body write the disk does not take ("can't write to file: NAME") and a
// body longer than the download limit end the download at once with 0.
double HTTPDOWNLOAD(const RString& host, const RString& path, double port, const RString& file);

// Sets the download limit: the most body bytes HTTPDOWNLOAD takes (whole bytes; 0,
// a negative number or not-a-number restore the default of 256 MiB). Gives the
// limit that was in force, so a program can put it back.
double SETDOWNLOADLIMIT(double bytes);

}  // namespace korvane
