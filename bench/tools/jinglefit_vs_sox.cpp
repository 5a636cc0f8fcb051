// jinglefit make against sox making a start-up sound of the same length from the
// same 3-minute 44,100 Hz stereo WAV, both as the separate programs a user runs:
//   jinglefit make IN OUT.wav
//   sox IN -r 22050 -c 2 -b 16 OUT.wav trim 0 2.7
// Both outputs are checked first: boot-ready, and the same sound. sox's output is the
// reference: over the part before jinglefit's fade-out, the difference between the two
// must stay 40 dB under sox's own level (two high-quality resamplers of the same song
// differ by far less; silence, another song or a shifted one differ by about as much as
// the sound itself). The runs are interleaved after one
// warm-up run each; the tool prints the median and best wall and processor times, the
// page faults (fresh memory touched, which costs about 10 us a page on our virtual
// machines) and, when valgrind is there, each program's instruction count under callgrind.
// Each program's start alone (jinglefit --help, sox --version) is timed in the same
// rounds, to show how much of either run is starting.
// Goal: jinglefit takes at most the time sox does (ratio <= 1.0).
//   bench_jinglefit_vs_sox [RUNS]   (default 15)
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Timing {
    double wallMs = -1;
    double cpuMs = -1;
    double pageFaults = -1;  // fresh pages touched: costly on a virtual machine
    int status = -1;
};

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
}

// Runs the command with its output (and, unless errPath is given, its errors) thrown away.
Timing run(const std::vector<std::string>& command, const std::string& errPath = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);  // the child must not write out this process's buffered output
    const double start = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    Timing t;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    t.wallMs = now() - start;
    t.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    t.pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The instructions callgrind counts for the command, or -1.
long long instructions(const std::vector<std::string>& command, const std::string& folder) {
    std::vector<std::string> wrapped = {"valgrind", "--tool=callgrind",
                                        "--callgrind-out-file=/dev/null"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    const std::string log = folder + "/callgrind.txt";
    if (run(wrapped, log).status != 0) return -1;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("Collected : ");
        if (at != std::string::npos) return std::atoll(line.c_str() + at + 12);
    }
    return -1;
}

// A sound file's interleaved stereo 16-bit samples at 22,050 Hz, or nothing.
std::vector<short> stereoSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<short> samples;
    if (file == nullptr) return samples;
    if (info.channels == 2 && info.samplerate == 22050) {
        samples.resize(static_cast<size_t>(info.frames) * 2);
        samples.resize(static_cast<size_t>(sf_readf_short(file, samples.data(), info.frames)) * 2);
    }
    sf_close(file);
    return samples;
}

// How far jinglefit's output is from sox's: the energy of their difference over sox's,
// in dB, over the frames both hold but their last 0.2 s and 512 frames (jinglefit's
// fade-out and the tail the console never plays); +inf when they cannot be compared.
constexpr double kSameSoundDb = -40;
constexpr size_t kUncomparedFrames = 4410 + 512;

double differenceDb(const std::vector<short>& ours, const std::vector<short>& reference) {
    size_t frames = std::min(ours.size(), reference.size()) / 2;
    if (frames < kUncomparedFrames + 22050) return INFINITY;  // under a second to compare
    frames -= kUncomparedFrames;
    double difference = 0, level = 0;
    for (size_t i = 0; i < frames * 2; ++i) {
        const double d = static_cast<double>(ours[i]) - reference[i];
        difference += d * d;
        level += static_cast<double>(reference[i]) * reference[i];
    }
    if (level == 0) return INFINITY;
    return difference == 0 ? -INFINITY : 10 * std::log10(difference / level);
}

bool onPath(const std::string& program) {
    return run({"sh", "-c", "command -v " + program}).status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!onPath("sox")) {
        std::fprintf(stderr, "bench: sox is not installed (scripts/install-deps installs it)\n");
        return 1;
    }
    char pattern[] = "/tmp/jinglefit-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern;
    const std::string in = folder + "/song.wav";
    const std::string ours = folder + "/jinglefit.wav";
    const std::string theirs = folder + "/sox.wav";
    if (run({WAVGEN, "--rate", "44100", "--channels", "2", "--seconds", "180", "--tune", "melody",
             in})
            .status != 0)
        return 1;
    const std::vector<std::string> jinglefit = {JINGLEFIT, "make", in, ours};
    const std::vector<std::string> sox = {"sox", in,   "-r",   "22050", "-c", "2",
                                          "-b",  "16", theirs, "trim",  "0",  "2.7"};

    // Warm-up, and the outputs checked: both are start-up sounds the console plays.
    if (run(jinglefit).status != 0 || run(sox).status != 0 ||
        run({JINGLEFIT, "check", ours, theirs}, "/dev/null").status != 0) {
        std::fprintf(stderr, "bench: an output is not boot-ready:\n");
        run({JINGLEFIT, "check", ours, theirs}, "/dev/stderr");
        return 1;
    }
    const double db = differenceDb(stereoSamples(ours), stereoSamples(theirs));
    if (!(db <= kSameSoundDb)) {
        std::fprintf(stderr,
                     "bench: jinglefit's output is not sox's sound: their difference is %.1f dB "
                     "against sox's level (at most %.0f dB)\n",
                     db, kSameSoundDb);
        return 1;
    }
    std::printf(
        "outputs: jinglefit %ju bytes, sox %ju bytes, both boot-ready; the same sound "
        "(their difference %.1f dB against sox's level, at most %.0f dB)\n",
        static_cast<std::uintmax_t>(std::filesystem::file_size(ours)),
        static_cast<std::uintmax_t>(std::filesystem::file_size(theirs)), db, kSameSoundDb);

    std::vector<double> oursWall, oursCpu, oursFaults, theirWall, theirCpu, theirFaults;
    std::vector<double> oursStart, theirStart;
    for (int i = 0; i < runs; ++i) {
        const Timing a = run(jinglefit);
        const Timing b = run(sox);
        const Timing aStart = run({JINGLEFIT, "--help"});
        const Timing bStart = run({"sox", "--version"});
        if (a.status != 0 || b.status != 0 || aStart.status != 0 || bStart.status != 0) return 1;
        oursStart.push_back(aStart.wallMs);
        theirStart.push_back(bStart.wallMs);
        oursWall.push_back(a.wallMs);
        oursCpu.push_back(a.cpuMs);
        oursFaults.push_back(a.pageFaults);
        theirWall.push_back(b.wallMs);
        theirCpu.push_back(b.cpuMs);
        theirFaults.push_back(b.pageFaults);
    }
    const auto best = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    std::printf("%d interleaved runs of a 3-minute 44,100 Hz stereo WAV to 2.7 s at 22,050 Hz\n",
                runs);
    const char* row =
        "  %-10s wall median %7.2f ms  best %7.2f ms   cpu median %6.2f ms   %4.0f page faults\n";
    std::printf(row, "jinglefit", median(oursWall), best(oursWall), median(oursCpu),
                median(oursFaults));
    std::printf(row, "sox", median(theirWall), best(theirWall), median(theirCpu),
                median(theirFaults));
    std::printf("  starting alone: jinglefit --help wall median %.2f ms, sox --version %.2f ms\n",
                median(oursStart), median(theirStart));
    std::printf("  ratio (jinglefit / sox): wall %.2f, cpu %.2f  (goal <= 1.0)\n",
                median(oursWall) / median(theirWall), median(oursCpu) / median(theirCpu));
    if (onPath("valgrind")) {
        const long long a = instructions(jinglefit, folder);
        const long long b = instructions(sox, folder);
        std::printf("  callgrind instructions: jinglefit %lld, sox %lld (ratio %.2f)\n", a, b,
                    b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
