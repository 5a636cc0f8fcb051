// Container extraction against the library's decompressor in process and plain C
// doing the same whole job (and, for information, the lzop program), LISTFILES
// over 10,000 entries, and typed channel reads against a plain stdio loop.
// Before anything is timed, every side's result is compared with what it must be
// (the megabyte's bytes, the same sum of typed reads); the program stops on a difference.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/count_markers.h"
#include "bench/support/interleaved_runs.h"
#include "runtime/core/rarray.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/channels.h"
#include "runtime/files/listing.h"
#include "runtime/files/resources.h"
#include "runtime/files/sbx_container.h"
#include "tools/sbxpack/sbx_writer.h"

extern char** environ;

namespace korvane {
void applicationMain() {}
}  // namespace korvane

namespace {

using namespace korvane;

// Folders made for the run; removed when the benchmarks end.
std::vector<std::string>& madeFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void removeMadeFolders() {
    for (const std::string& f : madeFolders()) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
    }
}

std::string makeFolder(const char* tag) {
    std::string pattern = std::string("/tmp/korvane-bench-") + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    if (madeFolders().empty()) std::atexit(removeMadeFolders);
    madeFolders().push_back(buffer.data());
    return buffer.data();
}

void writeFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, n, f) != n) std::abort();
    std::fclose(f);
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// A side whose result differs from what it must be measures nothing: the run stops.
void requireSame(const char* side, const unsigned char* got, size_t gotSize,
                 const std::vector<unsigned char>& want) {
    if (gotSize == want.size() && std::memcmp(got, want.data(), gotSize) == 0) return;
    size_t at = 0;
    while (at < gotSize && at < want.size() && got[at] == want[at]) ++at;
    std::fprintf(
        stderr,
        "bench_files: %s gives %zu bytes, not the %zu expected (first difference at byte %zu)\n",
        side, gotSize, want.size(), at);
    std::exit(1);
}

void requireSame(const char* side, const std::vector<unsigned char>& got,
                 const std::vector<unsigned char>& want) {
    requireSame(side, got.data(), got.size(), want);
}

// One megabyte that compresses the way program data does: text, tables and noise.
std::vector<unsigned char> sampleMegabyte() {
    std::vector<unsigned char> data;
    std::mt19937 gen(42);
    while (data.size() < (1u << 20)) {
        switch (gen() % 3) {
            case 0: {
                std::string line = "sprite " + std::to_string(gen() % 1000) + " frame " +
                                   std::to_string(gen() % 64) + " at " +
                                   std::to_string(gen() % 320) + "," + std::to_string(gen() % 240) +
                                   "\n";
                data.insert(data.end(), line.begin(), line.end());
                break;
            }
            case 1:
                for (int i = 0; i < 64; ++i) data.push_back(static_cast<unsigned char>(i * 4));
                break;
            default:
                for (int i = 0; i < 48; ++i) data.push_back(static_cast<unsigned char>(gen()));
        }
    }
    data.resize(1u << 20);
    return data;
}

struct ExtractionFixture {
    std::string folder = makeFolder("extract");
    std::string container = folder + "/data.sbx";
    std::string lzoFile = folder + "/data.lzo";
    std::string plain = folder + "/data.bin";
    std::vector<unsigned char> content = sampleMegabyte();
    std::vector<unsigned char> block;
    uint64_t entryOffset = 0;  // where the entry's block lies in the container
    size_t entrySize = 0;

    ExtractionFixture() {
        std::vector<unsigned char> bytes;
        if (!sbx::buildContainer({{"BENCH1MB.BIN", content}}, false, 0, bytes)) std::abort();
        sbx::LookupResult r = sbx::findEntryInMemory(bytes.data(), bytes.size(), "BENCH1MB.BIN");
        entryOffset = r.position;
        entrySize = r.size;
        writeFile(container, bytes.data(), bytes.size());
        writeFile(plain, content.data(), content.size());
        block = sbx::encodeEntryData(content);
        std::string command = "lzop -9 -f -q -o " + lzoFile + " " + plain;
        if (std::system(command.c_str()) != 0) std::abort();
        std::remove(plain.c_str());
    }
};

ExtractionFixture& extraction() {
    static ExtractionFixture f;
    return f;
}

// resolve_resource of a 1 MB entry: open the container, read its directory,
// decompress, write the temporary file. The name has no plain file, so the case
// search runs first, as it does for every entry; its lines go to /dev/null.
class ContainerExtraction {
  public:
    ContainerExtraction() : name_(extraction().folder + "/bench1mb.bin") {
        createResourceContainers();
        USERESOURCES(extraction().container.c_str(), "");
        std::fflush(stdout);
        saved_ = ::dup(1);
        FILE* devnull = std::freopen("/dev/null", "w", stdout);
        if (devnull == nullptr) std::abort();
    }
    ~ContainerExtraction() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        destroyResourceContainers();
    }
    ContainerExtraction(const ContainerExtraction&) = delete;
    ContainerExtraction& operator=(const ContainerExtraction&) = delete;

    [[gnu::noinline]] bool extractOnce(RString& path) const {
        return resolve_resource(name_.c_str(), path);
    }

    // One extraction, its file compared with the megabyte.
    void check() const {
        RString path;
        if (!extractOnce(path)) {
            std::fprintf(stderr, "bench_files: the container's entry was not found\n");
            std::exit(1);
        }
        requireSame("the container extraction", fileBytes(path.c_text()), extraction().content);
    }

  private:
    std::string name_;
    int saved_ = -1;
};

void BM_ExtractContainerEntry1MB(benchmark::State& state) {
    ContainerExtraction extract;
    extract.check();
    RString path;
    for (auto _ : state) {
        if (!extract.extractOnce(path)) state.SkipWithError("not found");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ExtractContainerEntry1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor for the whole job in plain C: open the container, read the entry's
// block, decode it with the library's safe decompressor and write the
// temporary file (the directory position and entry taken as known).
[[gnu::noinline]] void plainCExtractOnce(const ExtractionFixture& f, const std::string& out) {
    FILE* in = std::fopen(f.container.c_str(), "rb");
    if (in == nullptr || std::fseek(in, static_cast<long>(f.entryOffset), SEEK_SET) != 0)
        std::abort();
    unsigned char* block = static_cast<unsigned char*>(std::malloc(f.entrySize));
    if (std::fread(block, 1, f.entrySize, in) != f.entrySize) std::abort();
    std::fclose(in);
    lzo_uint u = static_cast<lzo_uint>(block[0] | block[1] << 8 | block[2] << 16 |
                                       static_cast<uint32_t>(block[3]) << 24);
    unsigned char* content = static_cast<unsigned char*>(std::malloc(u));
    if (lzo1x_decompress_safe(block + 4, f.entrySize - 4, content, &u, nullptr) != LZO_E_OK)
        std::abort();
    std::remove(out.c_str());
    FILE* o = std::fopen(out.c_str(), "wb");
    if (o == nullptr || std::fwrite(content, 1, u, o) != u) std::abort();
    std::fclose(o);
    std::free(content);
    std::free(block);
}

void checkPlainCExtract(const ExtractionFixture& f, const std::string& out) {
    plainCExtractOnce(f, out);
    requireSame("the plain C extraction", fileBytes(out), f.content);
}

void BM_PlainCExtract1MB(benchmark::State& state) {
    ExtractionFixture& f = extraction();
    const std::string out = f.folder + "/plain.out";
    checkPlainCExtract(f, out);
    for (auto _ : state) plainCExtractOnce(f, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_PlainCExtract1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The library's safe decompressor alone, in process, into a buffer made once.
void BM_LzoSafeInProcess1MB(benchmark::State& state) {
    ExtractionFixture& f = extraction();
    std::vector<unsigned char> out(1u << 20);
    if (lzo_init() != LZO_E_OK) std::abort();
    lzo_uint first = out.size();
    if (lzo1x_decompress_safe(f.block.data() + 4, f.block.size() - 4, out.data(), &first,
                              nullptr) != LZO_E_OK)
        first = 0;
    requireSame("the library's decompressor", out.data(), first, f.content);
    for (auto _ : state) {
        lzo_uint u = out.size();
        lzo1x_decompress_safe(f.block.data() + 4, f.block.size() - 4, out.data(), &u, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_LzoSafeInProcess1MB)->Unit(benchmark::kMillisecond);

// For information only: the lzop program (a whole process) decompressing the same megabyte
// (compressed by lzop -9) to a file.
bool lzopDecompress(const ExtractionFixture& f, const std::string& out) {
    const char* argv[] = {"lzop", "-d", "-f", "-q", "-o", out.c_str(), f.lzoFile.c_str(), nullptr};
    pid_t pid;
    if (::posix_spawnp(&pid, "lzop", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status == 0;
}

void BM_LzopDecompress1MB(benchmark::State& state) {
    ExtractionFixture& f = extraction();
    std::string out = f.folder + "/lzop.out";
    if (!lzopDecompress(f, out)) {
        state.SkipWithError("lzop cannot be started or failed");
        return;
    }
    requireSame("lzop", fileBytes(out), f.content);
    for (auto _ : state) {
        if (!lzopDecompress(f, out)) state.SkipWithError("lzop failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_LzopDecompress1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The runtime's decoder alone, in memory, as extraction calls it.
void BM_DecodeEntryInMemory1MB(benchmark::State& state) {
    ExtractionFixture& f = extraction();
    sbx::EntryContent out;
    sbx::decodeEntry(f.block.data(), f.block.size(), out);
    requireSame("the runtime's decoder", out.data(), out.size(), f.content);
    for (auto _ : state) {
        sbx::decodeEntry(f.block.data(), f.block.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_DecodeEntryInMemory1MB)->Unit(benchmark::kMillisecond);

// LISTFILES over a folder of 10,000 entries: 100 folders, 9,900 files, half of them .wav.
void BM_ListFiles10000(benchmark::State& state) {
    static const std::string folder = [] {
        std::string f = makeFolder("list");
        for (int i = 0; i < 100; ++i) ::mkdir((f + "/dir" + std::to_string(i)).c_str(), 0755);
        for (int i = 0; i < 9900; ++i) {
            std::string name = f + "/file" + std::to_string(i) + (i % 2 ? ".wav" : ".txt");
            writeFile(name, "", 0);
        }
        return f;
    }();
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr || ::chdir(folder.c_str()) != 0) std::abort();
    double result = 0;
    for (auto _ : state) {
        TextArray names;
        result = LISTFILES("*.wav", names);
        benchmark::DoNotOptimize(names.storage());
    }
    if (result != 4950 + 65536.0 * 102) state.SkipWithError("wrong count");
    if (::chdir(here) != 0) std::abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_ListFiles10000)->Unit(benchmark::kMillisecond);

// 1,000 files of 48 bytes, each read as 29 typed reads: 4 longs, 7 words, 18 bytes.
const std::string& smallFiles() {
    static const std::string folder = [] {
        std::string f = makeFolder("chan");
        unsigned char data[48];
        for (int i = 0; i < 1000; ++i) {
            for (int k = 0; k < 48; ++k) data[k] = static_cast<unsigned char>(i + k);
            writeFile(f + "/s" + std::to_string(i) + ".wav", data, sizeof data);
        }
        return f;
    }();
    return folder;
}

std::vector<std::string> smallFileNames() {
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "s%d.wav", i);
        names.emplace_back(name);
    }
    return names;
}

// One pass of each side over the 1,000 files: the sum of every value read.
double channelTypedReads(const std::vector<RString>& names) {
    double sum = 0;
    for (const RString& name : names) {
        OPENCHANNEL(1, name, 1);
        double v;
        for (int i = 0; i < 4; ++i) CHANREADU32(1, v), sum += v;
        for (int i = 0; i < 7; ++i) CHANREADU16(1, v), sum += v;
        for (int i = 0; i < 18; ++i) CHANREADU8(1, v), sum += v;
        CLOSECHANNEL(1);
    }
    return sum;
}

double stdioTypedReads(const std::vector<std::string>& names) {
    double sum = 0;
    for (const std::string& name : names) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (f == nullptr) std::abort();
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) {
            if (std::fread(b, 1, 4, f) != 4) std::abort();
            sum += static_cast<double>(
                static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        }
        for (int i = 0; i < 7; ++i) {
            if (std::fread(b, 1, 2, f) != 2) std::abort();
            sum += static_cast<double>(b[0] | b[1] << 8);
        }
        for (int i = 0; i < 18; ++i) {
            if (std::fread(b, 1, 1, f) != 1) std::abort();
            sum += b[0];
        }
        std::fclose(f);
    }
    return sum;
}

// The two sides read the same values, or the run stops.
void checkTypedReadsAgree(const std::vector<RString>& channelNames,
                          const std::vector<std::string>& stdioNames) {
    const double ours = channelTypedReads(channelNames), theirs = stdioTypedReads(stdioNames);
    if (ours != theirs || ours == 0) {
        std::fprintf(stderr,
                     "bench_files: the channel reads sum to %.17g, the stdio reads to %.17g\n",
                     ours, theirs);
        std::exit(1);
    }
}

// The names of the 1,000 files for each side, both sides checked to agree; the working
// folder is the files' folder while this lives.
struct SmallFilesFolder {
    char here[4096];
    std::vector<std::string> names = smallFileNames();
    std::vector<RString> channelNames;
    SmallFilesFolder() {
        if (::getcwd(here, sizeof here) == nullptr || ::chdir(smallFiles().c_str()) != 0)
            std::abort();
        for (const std::string& n : names) channelNames.emplace_back(n.c_str());
        checkTypedReadsAgree(channelNames, names);
    }
    ~SmallFilesFolder() {
        if (::chdir(here) != 0) std::abort();
    }
    SmallFilesFolder(const SmallFilesFolder&) = delete;
    SmallFilesFolder& operator=(const SmallFilesFolder&) = delete;
};

void BM_ChannelTypedReads1000Files(benchmark::State& state) {
    SmallFilesFolder folder;
    double sum = 0;
    for (auto _ : state) sum += channelTypedReads(folder.channelNames);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ChannelTypedReads1000Files)->Unit(benchmark::kMillisecond);

void BM_StdioTypedReads1000Files(benchmark::State& state) {
    SmallFilesFolder folder;
    double sum = 0;
    for (auto _ : state) sum += stdioTypedReads(folder.names);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_StdioTypedReads1000Files)->Unit(benchmark::kMillisecond);

}  // namespace

// bench_files --extract ours|plain N runs one extraction N times and nothing else
// after checking its result once (for callgrind: --toggle-collect='*xtractOnce*').
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--extract") == 0) {
        const long times = std::strtol(argv[3], nullptr, 10);
        if (std::strcmp(argv[2], "ours") == 0) {
            ContainerExtraction extract;
            extract.check();
            RString path;
            bench::counted([&] {
                for (long i = 0; i < times; ++i) extract.extractOnce(path);
            });
        } else {
            const std::string out = extraction().folder + "/plain.out";
            checkPlainCExtract(extraction(), out);
            bench::counted([&] {
                for (long i = 0; i < times; ++i) plainCExtractOnce(extraction(), out);
            });
        }
        return 0;
    }
    return korvane::bench::runInterleaved(argc, argv);
}
