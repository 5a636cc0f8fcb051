// Wakejingle's costs on a PC: one main-loop pass over a 19-row listing, and the
// header scan of a folder of 1,000 .wav files against a plain stdio loop.
//
// The pass runs on the headless virtual console with the frame rate set so high
// that the pacing wait ends at once; the emulated display still sleeps until its
// vertical blank, which costs no CPU, so the pass's cost is the CPU column.
//
//   bench_app [benchmark options]
//   bench_app --passes N     runs N main-loop passes and nothing else (for callgrind:
//                            valgrind --tool=callgrind
//                            --toggle-collect='wakejingle::mainLoopPass()')
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/wakejingle.h"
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

// A canonical 48-byte header and a few samples.
void writeWav(const std::string& path, uint32_t rate) {
    uint8_t b[64] = {};
    std::memcpy(b, "RIFF", 4);
    const uint32_t riff = sizeof b - 8;
    std::memcpy(b + 4, &riff, 4);
    std::memcpy(b + 8, "WAVEfmt ", 8);
    const uint32_t fmtSize = 16;
    std::memcpy(b + 16, &fmtSize, 4);
    const uint16_t tag = 1, channels = 2, align = 4, bits = 16;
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
        writeWav(folder + "/sound" + std::to_string(1000 + i) + ".wav", 22050 + i);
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

void BM_ScanHeaders1000(benchmark::State& st) {
    char previous[4096];
    if (::getcwd(previous, sizeof previous) == nullptr) std::exit(1);
    if (::chdir(thousandWavs().c_str()) != 0) std::exit(1);
    wakejingle::refreshList();
    for (auto _ : st) wakejingle::scanHeaders();
    st.counters["files"] = wakejingle::state().fileCount;
    if (::chdir(previous) != 0) std::exit(1);
}
BENCHMARK(BM_ScanHeaders1000)->Unit(benchmark::kMillisecond);

// The same 29 reads per file with plain C stdio, as a floor.
void BM_StdioHeaderLoop1000(benchmark::State& st) {
    char previous[4096];
    if (::getcwd(previous, sizeof previous) == nullptr) std::exit(1);
    if (::chdir(thousandWavs().c_str()) != 0) std::exit(1);
    wakejingle::refreshList();
    const wakejingle::State& s = wakejingle::state();
    std::vector<std::string> names;
    for (double i = s.dirCount; i < s.entryCount; ++i) {
        names.emplace_back(const_cast<wakejingle::State&>(s).entries(i).c_text());
    }
    static constexpr int kReadSizes[29] = {1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 4, 2,
                                           2, 4, 4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 4};
    for (auto _ : st) {
        uint64_t sum = 0;
        for (const std::string& name : names) {
            FILE* f = std::fopen(name.c_str(), "rb");
            if (f == nullptr) continue;
            for (int size : kReadSizes) {
                uint32_t v = 0;
                if (std::fread(&v, static_cast<size_t>(size), 1, f) == 1) sum += v;
            }
            std::fclose(f);
        }
        benchmark::DoNotOptimize(sum);
    }
    if (::chdir(previous) != 0) std::exit(1);
}
BENCHMARK(BM_StdioHeaderLoop1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--passes") == 0) {
        startWakejingle();
        const long passes = std::strtol(argv[2], nullptr, 10);
        for (long i = 0; i < passes; ++i) wakejingle::mainLoopPass();
        std::fflush(nullptr);
        removeMadeFolders();
        std::_Exit(0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    removeMadeFolders();
    // Leave without the runtime's end path: no menu program is wanted here.
    std::_Exit(0);
}
