// Network session benchmarks on loopback. The programs on the other ends are this
// executable started again in a role (first argument "--role"):
//   host PORT       hosts a session until its input closes
//   echo PORT       joins, adds a player, sends every message back to its sender
//   sink PORT       joins, adds a player, checks that numbered messages come in
//                   order; "end" is answered with "ok COUNT" or "bad AT"
//   idle PORT       joins, adds a player and waits
//   tcpecho PORT    the floor: a plain TCP server that sends back every 100 bytes
// Each role prints "ready ID" when it is set up.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_cpu.h"
#include "runtime/net/net_session.h"
#include "runtime/net/session_commands.h"
#include "tests/support/run_process.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr size_t kMessageBytes = 100;

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t size = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
    ::close(fd);
    return ntohs(sa.sin_port);
}

bool inputClosed() {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::read(0, &c, 1) <= 0;
}

// The next message of player id; waits in short sleeps, as a game's frame loop would.
RString nextMessage(const RString& id) {
    for (;;) {
        RString text = SESSIONRECEIVE(id);
        if (text.length() > 0) return text;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

int runRole(const std::string& role, const std::string& port) {
    if (role == "tcpecho") {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 1;
        ::listen(listener, 1);
        std::printf("ready 0\n");
        std::fflush(stdout);
        int fd = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char block[kMessageBytes];
        for (;;) {
            size_t got = 0;
            while (got < sizeof block) {
                ssize_t n = ::recv(fd, block + got, sizeof block - got, 0);
                if (n <= 0) return 0;
                got += static_cast<size_t>(n);
            }
            if (::send(fd, block, sizeof block, MSG_NOSIGNAL) <= 0) return 0;
        }
    }
    createNetSession();
    if (role == "host") {
        if (SESSIONHOST(port.c_str()) != 1) return 1;
        std::printf("ready 0\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        destroyNetSession();
        return 0;
    }
    if (SESSIONJOIN("127.0.0.1", port.c_str()) != 1) return 1;
    RString id = SESSIONADDPLAYER(role.c_str());
    std::printf("ready %s\n", id.c_text());
    std::fflush(stdout);
    if (role == "idle") {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
    } else if (role == "echo") {
        while (!inputClosed()) {
            RString text = SESSIONRECEIVE(id);
            if (text.length() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            SESSIONSEND(id, SESSIONSENDER(), text);
        }
    } else if (role == "sink") {
        long expected = 0, bad = -1;
        while (!inputClosed()) {
            RString text = SESSIONRECEIVE(id);
            if (text.length() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            if (std::strcmp(text.c_text(), "end") == 0) {
                std::string answer =
                    bad >= 0 ? "bad " + std::to_string(bad) : "ok " + std::to_string(expected);
                SESSIONSEND(id, SESSIONSENDER(), answer.c_str());
                expected = 0;
                bad = -1;
                continue;
            }
            if (std::strtol(text.c_text(), nullptr, 10) != expected && bad < 0) bad = expected;
            ++expected;
        }
    }
    destroyNetSession();
    return 0;
}

// A role started as a child process; ends when its input closes.
class Helper {
  public:
    Helper(const std::string& role, int port)
        : process_("/proc/self/exe", {"--role", role, std::to_string(port)}) {
        // The session's worker announces itself first; the role's line follows.
        std::string ready = process_.readLineStartingWith("ready ", 60);
        if (!ready.empty()) id_ = std::atoi(ready.c_str() + 6);
    }
    ~Helper() { process_.finish(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    int id() const { return id_; }
    pid_t pid() const { return process_.pid(); }

  private:
    testing::RunningProcess process_;
    int id_ = -1;
};

// The session of this process: joined to a host with one echo and one sink.
struct SessionRig {
    int port = freePort();
    Helper host{"host", port};
    Helper echo{"echo", port};
    Helper sink{"sink", port};
    RString me;
    SessionRig() {
        createNetSession();
        SESSIONJOIN("127.0.0.1", std::to_string(port).c_str());
        me = SESSIONADDPLAYER("bench");
    }
    ~SessionRig() { destroyNetSession(); }
};

SessionRig& rig() {
    static auto* instance = new SessionRig;
    return *instance;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Player A (here) → host → player B (echo) → host → A.
void BM_SessionChatRoundTrip(benchmark::State& state) {
    SessionRig& r = rig();
    RString target = r.echo.id();
    std::string text(kMessageBytes, 'r');
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        SESSIONSEND(r.me, target, text.c_str());
        RString back = nextMessage(r.me);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (back.length() != static_cast<int32_t>(kMessageBytes)) state.SkipWithError("lost");
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SessionChatRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: 100 bytes there and back over a plain TCP connection between two processes.
void BM_TcpPingPong(benchmark::State& state) {
    int port = freePort();
    Helper server("tcpecho", port);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char block[kMessageBytes] = {};
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        ::send(fd, block, sizeof block, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof block) {
            ssize_t n = ::recv(fd, block + got, sizeof block - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    reportPercentiles(state, micros);
}
BENCHMARK(BM_TcpPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 numbered chat messages of 100 bytes to the sink through the host; the sink
// confirms that every one came, in order.
void BM_SessionChatThroughput(benchmark::State& state) {
    SessionRig& r = rig();
    RString target = r.sink.id();
    constexpr int kMessages = 10000;
    std::vector<std::string> texts;
    for (int i = 0; i < kMessages; ++i) {
        std::string t = std::to_string(i);
        t.resize(kMessageBytes, ' ');
        texts.push_back(t);
    }
    double host0 = bench::cpuSeconds(r.host.pid());
    double sink0 = bench::cpuSeconds(r.sink.pid());
    for (auto _ : state) {
        for (const std::string& t : texts) {
            if (SESSIONSEND(r.me, target, t.c_str()) != 1) state.SkipWithError("send failed");
        }
        SESSIONSEND(r.me, target, "end");
        RString answer = nextMessage(r.me);
        if (std::string(answer.c_text()) != "ok " + std::to_string(kMessages)) {
            state.SkipWithError(answer.c_text());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    // CPU the host and the sink spent on each message, to tell work from waiting.
    double messages = static_cast<double>(state.iterations()) * kMessages;
    state.counters["host_cpu_us_per_msg"] =
        1e6 * (bench::cpuSeconds(r.host.pid()) - host0) / messages;
    state.counters["sink_cpu_us_per_msg"] =
        1e6 * (bench::cpuSeconds(r.sink.pid()) - sink0) / messages;
}
BENCHMARK(BM_SessionChatThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU of a hosting program with 10 joined programs that do nothing, over 10 seconds.
void BM_IdleHostCpu(benchmark::State& state) {
    int port = freePort();
    Helper host("host", port);
    std::vector<std::unique_ptr<Helper>> joined;
    for (int i = 0; i < 10; ++i) joined.push_back(std::make_unique<Helper>("idle", port));
    double hostPercent = 0, joinedPercent = 0;
    for (auto _ : state) {
        double host0 = bench::cpuSeconds(host.pid());
        double joined0 = bench::cpuSeconds(joined[0]->pid());
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        hostPercent = 100 * (bench::cpuSeconds(host.pid()) - host0) / wall;
        joinedPercent = 100 * (bench::cpuSeconds(joined[0]->pid()) - joined0) / wall;
    }
    state.counters["host_cpu_percent"] = hostPercent;
    state.counters["joined_cpu_percent"] = joinedPercent;
}
BENCHMARK(BM_IdleHostCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--role") == 0) return runRole(argv[2], argv[3]);
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
