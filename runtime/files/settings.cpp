// The settings store: OPENSETTINGS, GETSETTING, PUTSETTING and saving.
#include "runtime/files/settings.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/line_reader.h"
#include "runtime/files/resources.h"
#include "runtime/files/whole_file.h"

namespace korvane {

namespace {

struct Store {
    std::string fileName;
    std::vector<SettingsSection> sections;
    bool changed = false;
};

Store store;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool sameName(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

SettingsSection* findSection(const std::string& name) {
    for (SettingsSection& s : store.sections) {
        if (sameName(s.name, name)) return &s;
    }
    return nullptr;
}

// One line of a settings text, handled into the current section.
void handleLine(const std::string& line, SettingsSection& current,
                std::vector<SettingsSection>& sections) {
    // A line is a text: it ends at its first zero byte.
    const std::string raw = line.substr(0, line.find('\0'));
    size_t i = 0;
    while (i < raw.size() && isBlank(raw[i])) ++i;
    if (i == raw.size() || raw[i] == ';') return;
    if (raw[i] == '[') {
        ++i;
        while (i < raw.size() && isBlank(raw[i])) ++i;
        size_t start = i;
        while (i < raw.size() && !isBlank(raw[i]) && raw[i] != '=') ++i;
        std::string name = raw.substr(start, i - start);
        if (!name.empty() && name.back() == ']') name.pop_back();
        if (name.empty()) return;
        if (!current.entries.empty()) sections.push_back(std::move(current));
        current = SettingsSection{name, {}};
        return;
    }
    // An entry line: the key runs from the line's first character (after the
    // skipped blanks) to a blank or "=".
    size_t start = i;
    while (i < raw.size() && !isBlank(raw[i]) && raw[i] != '=') ++i;
    if (i == raw.size()) return;
    std::string key = raw.substr(start, i - start);
    if (raw[i] != '=') {
        while (i < raw.size() && isBlank(raw[i])) ++i;
        if (i == raw.size() || raw[i] != '=') return;
    }
    ++i;  // the "="
    while (i < raw.size() && isBlank(raw[i])) ++i;
    if (i == raw.size()) return;
    std::string value = raw.substr(i);
    while (!value.empty() && static_cast<unsigned char>(value.back()) < 32) value.pop_back();
    current.entries.emplace_back(std::move(key), std::move(value));
}

// The longest line the reader takes whole, its CR included.
constexpr size_t kLineBytes = files::kLinePieceBytes;

// What PUTSETTING may store: only names and values that read back from the
// saved file as they were given. A section name or key holding a blank or "="
// would be cut there; a key starting with ";" or "[" would read as a comment or
// a section; a value holding CR or LF would add lines, and one starting with a
// blank or ending with a control byte would lose them; a line too long for the
// reader would be read as two lines.
bool sectionNameFits(const std::string& name) {
    return name.find_first_of(" \t\r\n=") == std::string::npos && name.size() + 3 <= kLineBytes;
}

bool entryFits(const std::string& key, const std::string& value) {
    if (key.find_first_of(" \t\r\n=") != std::string::npos || key[0] == ';' || key[0] == '[')
        return false;
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (!value.empty() && (isBlank(value.front()) || static_cast<unsigned char>(value.back()) < 32))
        return false;
    return key.size() + value.size() + 2 <= kLineBytes;
}

void appendSection(std::string& text, const SettingsSection& s) {
    text += "[" + s.name + "]\r\n";
    for (const auto& [key, value] : s.entries) text += key + "=" + value + "\r\n";
}

// Saves the store when it is changed and has a file name.
void save() {
    if (!store.changed || store.fileName.empty()) return;
    // Entries before any section header belong to the unnamed section, so it is
    // written first: its header "[]" reads as nothing.
    std::string text;
    for (const SettingsSection& s : store.sections) {
        if (s.name.empty()) appendSection(text, s);
    }
    for (const SettingsSection& s : store.sections) {
        if (!s.name.empty()) appendSection(text, s);
    }
    files::writeWholeFile(store.fileName.c_str(), text);
}

}  // namespace

std::vector<SettingsSection> parseSettings(const char* data, size_t size) {
    std::vector<SettingsSection> sections;
    SettingsSection current;
    files::LineReader lines(data, size);
    std::string line;
    while (lines.next(line)) handleLine(line, current, sections);
    if (!current.entries.empty()) sections.push_back(std::move(current));
    return sections;
}

void OPENSETTINGS(RString& file) {
    save();
    store = Store();
    // The store saves to the name the program gave: a file found only in the
    // resource container is read from its extraction and saved as a plain file
    // of that name, so changes survive the extraction's removal.
    std::string given = file.c_text();
    RString path;
    std::string readFrom = given;
    if (resolve_resource(file, path)) {
        readFrom = path.c_text();
        file = path;
    }
    store.fileName = given;
    std::string data;
    if (files::readWholeFile(readFrom.c_str(), data))
        store.sections = parseSettings(data.data(), data.size());
}

RString GETSETTING(const RString& section, const RString& key) {
    SettingsSection* s = findSection(section.c_text());
    if (s != nullptr) {
        for (const auto& [k, v] : s->entries) {
            if (sameName(k, key.c_text())) return RString(v.c_str());
        }
    }
    return RString("NO_DATA");
}

void PUTSETTING(const RString& section, const RString& key, const RString& value) {
    std::string sectionName = section.c_text();
    std::string keyName = key.c_text();
    std::string text = value.c_text();
    if (!keyName.empty() && !(sectionNameFits(sectionName) && entryFits(keyName, text))) {
        // Refused: the store and its file stay as they are.
        std::printf("can't write to file: %s\n", store.fileName.c_str());
        return;
    }
    if (keyName.empty()) {
        SettingsSection* s = findSection(sectionName);
        if (s == nullptr) return;
        // The last section takes the removed one's place.
        if (s != &store.sections.back()) *s = std::move(store.sections.back());
        store.sections.pop_back();
        store.changed = true;
        return;
    }
    SettingsSection* s = findSection(sectionName);
    if (s == nullptr) {
        store.sections.push_back(SettingsSection{sectionName, {}});
        s = &store.sections.back();
    }
    auto& entries = s->entries;
    size_t i = 0;
    while (i < entries.size() && !sameName(entries[i].first, keyName)) ++i;
    if (i == entries.size()) {
        entries.emplace_back(keyName, text);
    } else if (!text.empty()) {
        entries[i].second = text;
    } else {
        if (i + 1 != entries.size()) entries[i] = std::move(entries.back());
        entries.pop_back();
    }
    store.changed = true;
}

const std::vector<SettingsSection>& heldSettings() {
    return store.sections;
}

void closeSettings() {
    save();
    store = Store();
}

}  // namespace korvane
