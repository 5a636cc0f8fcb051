// Line-indexed data files: READDATALINE, READDATANUMBER, WRITEDATALINE, WRITEDATANUMBER.
#include "runtime/files/datafiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/files/line_reader.h"
#include "runtime/files/resources.h"
#include "runtime/files/whole_file.h"

namespace korvane {

namespace {

// The longest line text that, with its CR, is read back as one line.
constexpr size_t kLineTextBytes = files::kLinePieceBytes - 1;

struct Table {
    std::string fileName;
    std::string lines[kDataLines];
    int highest = 0;
    bool changed = false;
};

Table table;

// Saves the table when it is changed; false when that failed.
bool save() {
    if (table.fileName.empty() || !table.changed) return true;
    std::string text;
    for (int i = 0; i <= table.highest; ++i) {
        text += table.lines[i];
        text += "\r\n";
    }
    return files::writeWholeFile(table.fileName.c_str(), text);
}

void empty() {
    for (std::string& line : table.lines) line.clear();
    table.highest = 0;
    table.changed = false;
    table.fileName.clear();
}

enum class Selection {
    Held,     // the table holds the file
    NoFile,   // the file was named now and could not be found
    Unsaved,  // the table holds another file whose changes could not be saved
};

// Reads the file name (resolved through the resource container) into lines;
// false when it is not found.
bool load(const RString& name, std::string (&lines)[kDataLines], int& highest) {
    RString path;
    if (!resolve_resource(name, path)) return false;
    std::string data;
    if (!files::readWholeFile(path.c_text(), data)) return true;
    int count = splitDataLines(data.data(), data.size(), lines);
    highest = count > 0 ? count - 1 : 0;
    return true;
}

Selection select(const RString& name) {
    if (table.fileName == name.c_text()) return Selection::Held;
    // Changes that could not be saved are kept, not replaced by the next file.
    if (!save()) return Selection::Unsaved;
    empty();
    table.fileName = name.c_text();
    return load(name, table.lines, table.highest) ? Selection::Held : Selection::NoFile;
}

// A line WRITEDATALINE may store: one holding a line break, or longer than the
// reader takes, would be read back as several lines and move every later line.
bool lineFits(const RString& text) {
    if (static_cast<size_t>(text.length()) > kLineTextBytes) return false;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') return false;
    }
    return true;
}

// The index as a line number, or -1 outside 0..255.
int lineIndex(double index) {
    double i = std::trunc(index);
    return i >= 0 && i < kDataLines ? static_cast<int>(i) : -1;
}

}  // namespace

int splitDataLines(const char* data, size_t size, std::string (&lines)[kDataLines]) {
    files::LineReader reader(data, size);
    int count = 0;
    while (count < kDataLines && reader.next(lines[count])) ++count;
    return count;
}

RString READDATALINE(const RString& file, double index) {
    int i = lineIndex(index);
    if (i < 0) return RString("NO_DATA");
    std::string text;
    switch (select(file)) {
        case Selection::NoFile:
            return RString("NO_FILE");
        case Selection::Held:
            text = table.lines[i];
            break;
        case Selection::Unsaved: {
            // The held table stays; the named file is read beside it.
            std::string lines[kDataLines];
            int highest = 0;
            if (!load(file, lines, highest)) return RString("NO_FILE");
            text = lines[i];
            break;
        }
    }
    // The line is a text: it ends at its first zero byte.
    text.resize(std::strlen(text.c_str()));
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 32) text.pop_back();
    if (text.empty()) return RString("NO_DATA");
    return RString(text.c_str());
}

double READDATANUMBER(const RString& file, double index) {
    return textToNumber(READDATALINE(file, index));
}

void WRITEDATALINE(const RString& file, double index, const RString& text) {
    int i = lineIndex(index);
    if (i < 0) return;
    if (!lineFits(text)) {
        std::printf("can't write to file: %s\n", file.c_text());
        return;
    }
    if (select(file) == Selection::Unsaved) return;  // reported by the failed save
    table.lines[i].assign(text.c_text(), static_cast<size_t>(text.length()));
    if (table.highest < i) table.highest = i;
    table.changed = true;
}

void WRITEDATANUMBER(const RString& file, double index, double value) {
    WRITEDATALINE(file, index, numberToText(value));
}

void closeDataFile() {
    save();
    empty();
}

}  // namespace korvane
