// The eight file channels and the whole-file commands beside them.
//
// A channel is opened on a plain file for reading or writing; typed reads and
// writes move bytes, words, longs, doubles, byte runs and lines (all
// little-endian). A bad channel number, an operation on an empty channel, or a
// read or write that cannot move all its bytes ends the program (ENDPROGRAM).
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

inline constexpr int kChannelCount = 8;

// mode 0 opens for writing (truncating), any other value for reading. 1.0 when open.
double OPENCHANNEL(double channel, const RString& name, double mode);
void CLOSECHANNEL(double channel);

void CHANREADU8(double channel, double& value);
void CHANREADU16(double channel, double& value);
void CHANREADU32(double channel, double& value);
void CHANREADF64(double channel, double& value);
void CHANREADBYTES(double channel, RString& text, double count);
void CHANREADLINE(double channel, RString& text);
void CHANREADNUMBER(double channel, double& value);

void CHANWRITEU8(double channel, double value);
void CHANWRITEU16(double channel, double value);
void CHANWRITEU32(double channel, double value);
void CHANWRITEF64(double channel, double value);
void CHANWRITETEXT(double channel, const RString& text);
void CHANWRITELINE(double channel, const RString& text);

// 1.0 when everything measured at opening has been read (always for a write
// channel); 0.0 for a channel number outside 0..7.
double CHANNELEND(double channel);

double FILEEXISTS(const RString& name);
double FILESIZE(const RString& name);
void DUPLICATEFILE(const RString& source, const RString& destination);
// Removes a file or an empty directory: 0 on success, -1 on failure.
double REMOVEFILE(const RString& name);

// Program exit: closes every channel that still holds a file.
void closeAllChannels();

}  // namespace korvane
