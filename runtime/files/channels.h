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
// Closes the channel's file, if one is open; the channel is free again.
void CLOSECHANNEL(double channel);

// Reads a byte into value.
void CHANREADU8(double channel, double& value);
// Reads a 16-bit word into value.
void CHANREADU16(double channel, double& value);
// Reads a 32-bit long into value.
void CHANREADU32(double channel, double& value);
// Reads a double into value.
void CHANREADF64(double channel, double& value);
// Reads count bytes into text (which stops at a zero byte); a count of 0 or less gives the empty
// text.
void CHANREADBYTES(double channel, RString& text, double count);
// Reads one line into text, without its LF or CR LF; at most 1024 bytes, a longer line goes on in
// the next read.
void CHANREADLINE(double channel, RString& text);
// Reads one line as CHANREADLINE does and converts it to a number.
void CHANREADNUMBER(double channel, double& value);

// Writes the value's low 8 bits as a byte (negative values write 0).
void CHANWRITEU8(double channel, double value);
// Writes the value's low 16 bits as a word (negative values write 0).
void CHANWRITEU16(double channel, double value);
// Writes the value as a 32-bit long (negative values write 0).
void CHANWRITEU32(double channel, double value);
// Writes the value as a double.
void CHANWRITEF64(double channel, double value);
// Writes the text's bytes, without a line end.
void CHANWRITETEXT(double channel, const RString& text);
// Writes the text and CR LF.
void CHANWRITELINE(double channel, const RString& text);

// 1.0 when everything measured at opening has been read (always for a write
// channel); 0.0 for a channel number outside 0..7.
double CHANNELEND(double channel);

// 1.0 when the file can be opened for reading (names are matched without regard to case), else 0.0.
double FILEEXISTS(const RString& name);
// The file's length in bytes; 0 when it cannot be opened.
double FILESIZE(const RString& name);
// Copies the file source to destination, replacing it; nothing happens when source cannot be
// opened.
void DUPLICATEFILE(const RString& source, const RString& destination);
// Removes a file or an empty directory: 0 on success, -1 on failure.
double REMOVEFILE(const RString& name);

// Program exit: closes every channel that still holds a file.
void closeAllChannels();

}  // namespace korvane
