// Line-indexed data files: READDATALINE, READDATANUMBER, WRITEDATALINE, WRITEDATANUMBER.
#include "runtime/files/datafiles.h"

#include <cmath>
#include <string>

#include "runtime/files/line_reader.h"
#include "runtime/files/resources.h"
#include "runtime/files/whole_file.h"

namespace korvane {

namespace {

// A line's text is kept to 1023 bytes, so that with its CR it is read back as
// one line.
constexpr size_t kLineTextBytes = 1023;

struct Table {
    std::string fileName;
    std::string lines[kDataLines];
    int highest = 0;
    bool changed = false;
};

Table table;

void save() {
    if (table.fileName.empty() || !table.changed) return;
    std::string text;
    for (int i = 0; i <= table.highest; ++i) {
        text += table.lines[i];
        text += "\r\n";
    }
    files::writeWholeFile(table.fileName.c_str(), text);
}

void empty() {
    for (std::string& line : table.lines) line.clear();
    table.highest = 0;
    table.changed = false;
    table.fileName.clear();
}

// Selects name; false when it was named now and could not be found.
bool select(const RString& name) {
    if (table.fileName == name.c_text()) return true;
    save();
    empty();
    table.fileName = name.c_text();
    RString path;
    if (!resolve_resource(name, path)) return false;
    std::string data;
    if (!files::readWholeFile(path.c_text(), data)) return true;
    int count = splitDataLines(data.data(), data.size(), table.lines);
    table.highest = count > 0 ? count - 1 : 0;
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
    if (!select(file)) return RString("NO_FILE");
    std::string text = table.lines[i];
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
    select(file);
    std::string line(text.c_text(), static_cast<size_t>(text.length()));
    if (line.size() > kLineTextBytes) line.resize(kLineTextBytes);
    table.lines[i] = std::move(line);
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
