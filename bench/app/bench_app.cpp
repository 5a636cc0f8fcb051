// Wakejingle's costs on a PC: one main-loop pass over a 19-row listing, and the
// header scan of a folder of 1,000 .wav files against a stdio loop doing the
// same reads and a plain C loop of one unchecked read per header. Before any header
// loop is timed, the three are run once and compared: the two rivals must read the
// same five facts of every file, and the scan must show those facts in its columns;
// the program stops on a difference.
//
// The pass runs on the headless virtual console with the frame rate set so high
// that the pacing wait ends at once; the emulated display still sleeps until its
// vertical blank, which costs no CPU, so the pass's cost is the CPU column.
//
//   bench_app [benchmark options]
//   bench_app --passes N     runs N main-loop passes and nothing else (for callgrind:
//                            valgrind --tool=callgrind
//                            --toggle-collect='wakejingle::mainLoopPass()')
//   bench_app --header-loop scan|stdio|plain N
//                            runs one header loop N times over the 1,000 files, after
//                            the three loops are checked to agree (for
//                            callgrind: --toggle-collect='*HeaderLoop*')
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/wakejingle.h"
#include "bench/support/count_markers.h"
#include "bench/support/interleaved_runs.h"
#include "runtime/core/rstring.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/listing.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"

namespace korvane {
// The benchmarks drive the application's routines themselves.
void applicationMain() {}
}  // namespace korvane

namespace {

// Every folder a benchmark makes is removed before the run leaves.
std::vector<std::string>& madeFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void removeMadeFolders() {
    std::error_code ignored;
    for (const std::string& folder : madeFolders()) std::filesystem::remove_all(folder, ignored);
}

std::string makeFolder(const char* tag) {
    std::string pattern = std::string("/tmp/wakejingle-bench-") + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    madeFolders().push_back(buffer.data());
    return buffer.data();
}

// A canonical 48-byte header and a few samples. The n-th file's header differs from
// its neighbours' in every field the scan shows.
void writeWav(const std::string& path, int n) {
    uint8_t b[64] = {};
    std::memcpy(b, "RIFF", 4);
    const uint32_t riff = sizeof b - 8 + 1024u * static_cast<uint32_t>(n);
    std::memcpy(b + 4, &riff, 4);
    std::memcpy(b + 8, n % 2 ? "WAVEfmt " : "WAVXfmt ", 8);
    const uint32_t fmtSize = 16, rate = 22050u + static_cast<uint32_t>(n);
    std::memcpy(b + 16, &fmtSize, 4);
    const uint16_t tags[3] = {1, 2, 17};
    const uint16_t tag = tags[n % 3], channels = static_cast<uint16_t>(1 + n % 2), align = 4,
                   bits = 16;
    std::memcpy(b + 20, &tag, 2);
    std::memcpy(b + 22, &channels, 2);
    std::memcpy(b + 24, &rate, 4);
    const uint32_t perSecond = rate * align;
    std::memcpy(b + 28, &perSecond, 4);
    std::memcpy(b + 32, &align, 2);
    std::memcpy(b + 34, &bits, 2);
    std::memcpy(b + 36, "data", 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(b, 1, sizeof b, f) != sizeof b) std::exit(1);
    std::fclose(f);
}

std::string folderOfWavs(const char* tag, int count) {
    const std::string folder = makeFolder(tag);
    for (int i = 0; i < count; ++i) {
        writeWav(folder + "/sound" + std::to_string(1000 + i) + ".wav", i);
    }
    return folder;
}

// The runtime as the program has it after start-up, with Wakejingle set up in a
// folder of 25 files: the list fills all 19 rows.
void startWakejingle() {
    static bool started = false;
    if (started) return;
    started = true;
    const std::string device = makeFolder("device");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("GP2X_ROOT", device.c_str(), 1);
    ::unsetenv("GP2X_INPUT");
    ::setenv("_", WAKEJINGLE_PROGRAM, 1);  // the program folder holds Wakejingle.sbx
    korvane::startRuntime("bench_app", "bench_app");
    wakejingle::setUp();
    wakejingle::openFolder(folderOfWavs("rows", 25).c_str(), korvane::CURRENTDIR());
    wakejingle::state().selected = 10;
    korvane::SETFRAMERATE(1e6);
}

void BM_MainLoopPass(benchmark::State& st) {
    startWakejingle();
    for (auto _ : st) wakejingle::mainLoopPass();
    st.SetLabel("key scan, full redraw, present");
}
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

void BM_KeyScanAndRedraw(benchmark::State& st) {
    startWakejingle();
    for (auto _ : st) {
        wakejingle::updateKeyEdges();
        wakejingle::drawMainFrame();
        wakejingle::drawList();
        wakejingle::drawStatusLine();
    }
    korvane::PRESENTFRAME();
}
BENCHMARK(BM_KeyScanAndRedraw)->Unit(benchmark::kMicrosecond);

const std::string& thousandWavs() {
    static const std::string folder = folderOfWavs("scan", 1000);
    return folder;
}

// The names of the 1,000 files, listed as the scan lists them; the working
// folder stays in the scan folder until the benchmark restores it.
std::vector<std::string> enterScanFolder(char (&previous)[4096]) {
    startWakejingle();
    if (::getcwd(previous, sizeof previous) == nullptr) std::exit(1);
    if (::chdir(thousandWavs().c_str()) != 0) std::exit(1);
    wakejingle::refreshList();
    wakejingle::State& s = wakejingle::state();
    std::vector<std::string> names;
    for (double i = s.dirCount; i < s.entryCount; ++i) names.emplace_back(s.entries(i).c_text());
    return names;
}

// The five header fields the scan shows, as the rivals read them.
struct HeaderFacts {
    bool read = false;  // all 48 bytes arrived
    uint32_t size = 0, rate = 0;
    uint16_t tag = 0, channels = 0;
    char type[4] = {};
    bool operator==(const HeaderFacts&) const = default;
};

HeaderFacts decodeFacts(const unsigned char* h) {
    HeaderFacts f;
    f.read = true;
    std::memcpy(&f.size, h + 4, 4);
    std::memcpy(f.type, h + 8, 4);
    f.tag = static_cast<uint16_t>(h[20] | h[21] << 8);
    f.channels = static_cast<uint16_t>(h[22] | h[23] << 8);
    std::memcpy(&f.rate, h + 24, 4);
    return f;
}

using Facts = std::vector<HeaderFacts>;

// The three loops over the 1,000 files; the rivals leave the k-th file's facts in
// facts[k], the scan its columns in the application's state. Kept out of line so
// callgrind can collect each alone (see --header-loop).
[[gnu::noinline]] void scanHeaderLoop(const std::vector<std::string>&, Facts&) {
    wakejingle::scanHeaders();
}

// The floor in plain C: per file one open, one read of the 48-byte header and
// one close, with no check that the file is a regular one.
[[gnu::noinline]] void plainHeaderLoop(const std::vector<std::string>& names, Facts& facts) {
    for (size_t k = 0; k < names.size(); ++k) {
        facts[k] = HeaderFacts{};
        const int fd = ::open(names[k].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned char h[48];
        if (::read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h)) facts[k] = decodeFacts(h);
        ::close(fd);
    }
}

// The stdio loop: per file fopen, one fread of the 48-byte header and fclose.
// stdio's first read asks for the file's status, as the scan's regular-file
// check does, so both make the same four system calls a file.
[[gnu::noinline]] void stdioHeaderLoop(const std::vector<std::string>& names, Facts& facts) {
    for (size_t k = 0; k < names.size(); ++k) {
        facts[k] = HeaderFacts{};
        FILE* f = std::fopen(names[k].c_str(), "rb");
        if (f == nullptr) continue;
        unsigned char h[48];
        if (std::fread(h, 1, sizeof h, f) == sizeof h) facts[k] = decodeFacts(h);
        std::fclose(f);
    }
}

using HeaderLoop = void (*)(const std::vector<std::string>&, Facts&);

[[noreturn]] void headerLoopsDiffer(const char* what, const std::string& name) {
    std::fprintf(stderr, "bench_app: %s for %s\n", what, name.c_str());
    std::exit(1);
}

// The scan's five columns of row `row`, as the facts make them.
bool scanShows(double row, const HeaderFacts& f) {
    using korvane::FORMATNUMBER;
    const wakejingle::HeaderTable& info = wakejingle::state().headerInfo;
    auto shown = [&](int field) {
        return korvane::RString(info.text(static_cast<int32_t>(row), field));
    };
    if (!f.read) {
        for (int field = 0; field < wakejingle::kHeaderFields; ++field)
            if (shown(field).length() != 0) return false;
        return true;
    }
    std::string type;
    for (char c : f.type)
        if (c != 0) type += c;
    return shown(wakejingle::kSizeField) == FORMATNUMBER(4, 0, f.size / 1024) &&
           shown(wakejingle::kFormatField) == wakejingle::formatTagName(f.tag) &&
           shown(wakejingle::kRateField) == FORMATNUMBER(5, 0, f.rate) &&
           shown(wakejingle::kTypeField) == korvane::RString(type.c_str()) &&
           shown(wakejingle::kChannelsField) == FORMATNUMBER(2, 0, f.channels);
}

// Runs the three loops once and stops the program unless they agree.
void checkHeaderLoopsAgree(const std::vector<std::string>& names) {
    Facts plain(names.size()), stdio(names.size()), none;
    plainHeaderLoop(names, plain);
    stdioHeaderLoop(names, stdio);
    scanHeaderLoop(names, none);
    const double firstRow = wakejingle::state().dirCount;
    for (size_t k = 0; k < names.size(); ++k) {
        if (!plain[k].read) headerLoopsDiffer("the plain C loop read no header", names[k]);
        if (plain[k] != stdio[k])
            headerLoopsDiffer("the plain C and stdio loops read different headers", names[k]);
        if (!scanShows(firstRow + static_cast<double>(k), plain[k]))
            headerLoopsDiffer("the scan's columns differ from the header's fields", names[k]);
    }
}

void runHeaderLoop(benchmark::State& st, HeaderLoop loop) {
    char previous[4096];
    const std::vector<std::string> names = enterScanFolder(previous);
    checkHeaderLoopsAgree(names);
    Facts facts(names.size());
    for (auto _ : st) {
        loop(names, facts);
        benchmark::ClobberMemory();
    }
    if (::chdir(previous) != 0) std::exit(1);
}

void BM_ScanHeaders1000(benchmark::State& st) {
    runHeaderLoop(st, scanHeaderLoop);
}
BENCHMARK(BM_ScanHeaders1000)->Unit(benchmark::kMillisecond);

void BM_PlainHeaderLoop1000(benchmark::State& st) {
    runHeaderLoop(st, plainHeaderLoop);
}
BENCHMARK(BM_PlainHeaderLoop1000)->Unit(benchmark::kMillisecond);

void BM_StdioHeaderLoop1000(benchmark::State& st) {
    runHeaderLoop(st, stdioHeaderLoop);
}
BENCHMARK(BM_StdioHeaderLoop1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--passes") == 0) {
        startWakejingle();
        const long passes = std::strtol(argv[2], nullptr, 10);
        korvane::bench::counted([passes] {
            for (long i = 0; i < passes; ++i) wakejingle::mainLoopPass();
        });
        std::fflush(nullptr);
        removeMadeFolders();
        std::_Exit(0);
    }
    if (argc == 4 && std::strcmp(argv[1], "--header-loop") == 0) {
        const HeaderLoop loop = std::strcmp(argv[2], "scan") == 0    ? scanHeaderLoop
                                : std::strcmp(argv[2], "stdio") == 0 ? stdioHeaderLoop
                                                                     : plainHeaderLoop;
        char previous[4096];
        const std::vector<std::string> names = enterScanFolder(previous);
        checkHeaderLoopsAgree(names);
        Facts facts(names.size());
        const long times = std::strtol(argv[3], nullptr, 10);
        korvane::bench::counted([&] {
            for (long i = times; i > 0; --i) loop(names, facts);
        });
        benchmark::ClobberMemory();
        removeMadeFolders();
        std::_Exit(0);
    }
    korvane::bench::runInterleaved(argc, argv);
    std::fflush(nullptr);
    removeMadeFolders();
    // Leave without the runtime's end path: no menu program is wanted here.
    std::_Exit(0);
}
