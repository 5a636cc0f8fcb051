// The data-file writer's round trip: WRITEDATALINE calls made of arbitrary
// bytes (a line index byte, then the text, calls separated by zero bytes), then
// a save and a fresh load. Every write either reads back as given or was
// refused, and after the save every line reads as it did before it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/files/datafiles.h"

namespace {

std::string file;

// A line as READDATALINE gives it: at most 1023 bytes, trailing control bytes
// removed, "NO_DATA" for nothing.
std::string asRead(std::string text) {
    if (text.size() > 1023) text.resize(1023);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 32) text.pop_back();
    return text.empty() ? "NO_DATA" : text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    char folder[] = "/tmp/fuzz-datafile-XXXXXX";
    if (::mkdtemp(folder) == nullptr) __builtin_trap();
    file = std::string(folder) + "/d.dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);  // an empty file
    const korvane::RString name = file.c_str();
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        if (end > at) {
            double index = data[at];
            std::string text(reinterpret_cast<const char*>(data) + at + 1, end - at - 1);
            std::string before = korvane::READDATALINE(name, index).c_text();
            korvane::WRITEDATALINE(name, index, text.c_str());
            std::string after = korvane::READDATALINE(name, index).c_text();
            if (after != asRead(text) && after != before) __builtin_trap();
        }
        at = end + 1;
    }
    std::string lines[korvane::kDataLines];
    for (int i = 0; i < korvane::kDataLines; ++i)
        lines[i] = korvane::READDATALINE(name, i).c_text();
    korvane::closeDataFile();
    for (int i = 0; i < korvane::kDataLines; ++i) {
        if (lines[i] != korvane::READDATALINE(name, i).c_text()) __builtin_trap();
    }
    korvane::closeDataFile();
    return 0;
}
