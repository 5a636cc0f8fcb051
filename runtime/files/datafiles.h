// Line-indexed data files: a text file read and written as up to 256 lines.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/core/rstring.h"

namespace korvane {

inline constexpr int kDataLines = 256;

// The text of line index, "NO_DATA" when it is empty or index is outside 0..255,
// "NO_FILE" when file was named now and could not be found.
RString READDATALINE(const RString& file, double index);
// The line as READDATALINE gives it, read as a number ("NO_DATA" and "NO_FILE" give 0).
double READDATANUMBER(const RString& file, double index);
// Sets line index (0..255) of the data file to text, in the table held in memory: the
// file is saved when another data file is named and at the program's end. A text holding
// a line break, or longer than 1023 bytes (the reader takes 1024 with the CR), is
// refused with "can't write to file: NAME" and nothing changes. When the held file's
// changes cannot be saved, the table keeps them: writes to another file are refused,
// and reads of another file read it beside the table.
void WRITEDATALINE(const RString& file, double index, const RString& text);
// WRITEDATALINE with the value's text.
void WRITEDATANUMBER(const RString& file, double index, double value);

// Program exit: saves the held file if changed, then empties the table.
void closeDataFile();

// Splits text into lines as the data-file loader does (at most 256); returns the
// number of lines read, their texts in lines.
int splitDataLines(const char* data, size_t size, std::string (&lines)[kDataLines]);

}  // namespace korvane
