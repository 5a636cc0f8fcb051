// Start-up of Wakejingle on the demo card, as a user waits for it: the real program runs
// headless, and for each run the tool takes the time from starting the process to its
// first presented frame (the virtual console's snapshot of the first flip) and to the
// line "Init OK", and the peak resident memory of the whole run (start-up, the main
// screen, leaving through the credits). Prints the medians and the best runs (the
// least disturbed by other work on the machine).
// Goals: "Init OK" under 100 ms, peak memory under 30 MB.
//   bench_startup [RUNS [PROGRAM...]]   (default: 10 runs of the Wakejingle of this build)
// With several programs (another build, say) their runs are interleaved.
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double clockSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return seconds(t);
}

struct Run {
    double initOkMs = -1;
    double firstFrameMs = -1;
    double peakMb = -1;
};

Run runOnce(const std::string& program) {
    char folder[] = "/tmp/wakejingle-startup-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::exit(1);
    const std::string snapshot = std::string(folder) + "/first.png";
    const std::string script = std::string(folder) + "/input.txt";
    // The first flip is snapped; A leaves the main screen, A again the credits.
    std::ofstream(script) << "1 snap " << snapshot << "\n5 A\n6 -\n20 A\n21 -\n";
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    const double startReal = clockSeconds(CLOCK_REALTIME);
    const double start = clockSeconds(CLOCK_MONOTONIC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("_", program.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("GP2X_ROOT", (std::string(folder) + "/gp2x").c_str(), 1);
        ::setenv("GP2X_INPUT", script.c_str(), 1);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    Run run;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        if (run.initOkMs < 0 && pending.find("Init OK\n") != std::string::npos)
            run.initOkMs = (clockSeconds(CLOCK_MONOTONIC) - start) * 1000.0;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    struct stat info {};
    if (::stat(snapshot.c_str(), &info) == 0)
        run.firstFrameMs = (seconds(info.st_mtim) - startReal) * 1000.0;
    std::filesystem::remove_all(folder);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

double best(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

struct Figures {
    std::vector<double> initOk, firstFrame, peak;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    std::vector<std::string> programs(argv + std::min(argc, 2), argv + argc);
    if (programs.empty()) programs.emplace_back(WAKEJINGLE_PROGRAM);
    std::vector<Figures> figures(programs.size());
    for (int i = 0; i < runs; ++i) {
        for (size_t p = 0; p < programs.size(); ++p) {
            const Run r = runOnce(programs[p]);
            figures[p].initOk.push_back(r.initOkMs);
            figures[p].firstFrame.push_back(r.firstFrameMs);
            figures[p].peak.push_back(r.peakMb);
        }
    }
    for (size_t p = 0; p < programs.size(); ++p) {
        const Figures& f = figures[p];
        std::printf("%s, %d runs\n", programs[p].c_str(), runs);
        std::printf("  first frame: median %6.1f ms, best %6.1f ms\n", median(f.firstFrame),
                    best(f.firstFrame));
        std::printf("  Init OK:     median %6.1f ms, best %6.1f ms (goal < 100)\n",
                    median(f.initOk), best(f.initOk));
        std::printf("  peak memory: median %6.1f MB (goal < 30)\n", median(f.peak));
    }
    return 0;
}
