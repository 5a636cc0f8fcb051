// Network session benchmarks on loopback, each against its rival: the same relay in
// plain POSIX code (plain_relay.h), same messages, same framing. Started without
// arguments, the sides run interleaved in random order, five times, and a summary of
// all their samples follows: median and 99th percentile of each side and the ratios.
//
// The programs on the other ends are this executable started again in a role (first
// argument "--role"):
//   host PORT       hosts a session until its input closes
//   echo PORT       joins, adds a player, sends every message back to its sender
//   sink PORT       joins, adds a player, checks that numbered messages come in
//                   order; "end" is answered with "ok COUNT" or "bad AT"
//   idle PORT       joins, adds a player and waits
//   relay, relayecho, relaysink PORT   the rival's relay, echo and sink
//   tcpecho PORT    a plain TCP server that sends back every 100 bytes
// Each role prints "ready ID" when it is set up.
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

#include "bench/net/plain_relay.h"
#include "bench/support/interleaved_runs.h"
#include "bench/support/process_cpu.h"
#include "runtime/net/net_session.h"
#include "runtime/net/session_commands.h"
#include "tests/support/loopback.h"
#include "tests/support/run_process.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;
using korvane::testing::freePort;
using korvane::testing::loopbackAddress;

constexpr size_t kMessageBytes = 100;
constexpr int kThroughputMessages = 10000;
constexpr int kWarmUpRoundTrips = 200;

bool inputClosed() {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::read(0, &c, 1) <= 0;
}

// The next message of player id into text; waits in short sleeps, as a game's frame
// loop would. A helper role watches its input: false when it closed while the role
// waited. The input is looked at only when no message waits, as the rival's roles do.
bool nextMessage(const RString& id, RString& text, bool watchInput = false) {
    for (;;) {
        text = SESSIONRECEIVE(id);
        if (text.length() > 0) return true;
        if (watchInput && inputClosed()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

int runTcpEcho(int port) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = loopbackAddress(port);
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

int runRole(const std::string& role, const std::string& port) {
    if (role == "tcpecho") return runTcpEcho(std::stoi(port));
    if (role == "relay") return bench::plain::runRelay(std::stoi(port));
    if (role == "relayecho") return bench::plain::runEcho(std::stoi(port));
    if (role == "relaysink") return bench::plain::runSink(std::stoi(port));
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
        RString text;
        while (nextMessage(id, text, true)) SESSIONSEND(id, SESSIONSENDER(), text);
    } else if (role == "sink") {
        long expected = 0, bad = -1;
        RString text;
        while (nextMessage(id, text, true)) {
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

// The numbered texts of the throughput runs, 100 bytes each.
const std::vector<std::string>& numberedTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < kThroughputMessages; ++i) {
            t.push_back(std::to_string(i));
            t.back().resize(kMessageBytes, ' ');
        }
        return t;
    }();
    return texts;
}

// Each side of the comparison: a rig of processes made once, warmed up, kept for
// every run of the side, with one round trip and one throughput batch.
class Side {
  public:
    virtual ~Side() = default;
    // Whether every program of the rig came up and got its id.
    virtual bool ready() const = 0;
    virtual bool roundTrip(const std::string& text) = 0;
    // Sends the numbered texts to the sink and gives its answer.
    virtual std::string throughput() = 0;
    virtual pid_t relayPid() const = 0;
    virtual pid_t sinkPid() const = 0;
    void warmUp() {
        std::string text(kMessageBytes, 'w');
        for (int i = 0; i < kWarmUpRoundTrips; ++i) roundTrip(text);
    }
};

// Ours: this process joined to a hosting program with one echo and one sink.
class SessionSide : public Side {
  public:
    SessionSide() {
        createNetSession();
        if (SESSIONJOIN("127.0.0.1", std::to_string(port_).c_str()) == 1) {
            me_ = SESSIONADDPLAYER("bench");
        }
        if (ready()) warmUp();
    }
    ~SessionSide() override { destroyNetSession(); }
    bool ready() const override { return me_.to_number() > 0 && echo_.id() > 0 && sink_.id() > 0; }
    bool roundTrip(const std::string& text) override {
        RString back;
        SESSIONSEND(me_, RString(echo_.id()), text.c_str());
        return nextMessage(me_, back) && back.length() == static_cast<int32_t>(text.size());
    }
    std::string throughput() override {
        RString target = sink_.id();
        for (const std::string& t : numberedTexts()) {
            if (SESSIONSEND(me_, target, t.c_str()) != 1) return "send failed";
        }
        RString answer;
        SESSIONSEND(me_, target, "end");
        nextMessage(me_, answer);
        return answer.c_text();
    }
    pid_t relayPid() const override { return host_.pid(); }
    pid_t sinkPid() const override { return sink_.pid(); }

  private:
    int port_ = freePort();
    Helper host_{"host", port_};
    Helper echo_{"echo", port_};
    Helper sink_{"sink", port_};
    RString me_;
};

// The rival: this process connected to the plain relay with a plain echo and sink.
class PlainSide : public Side {
  public:
    PlainSide() {
        if (ready()) warmUp();
    }
    bool ready() const override { return client_.id() > 0 && echo_.id() > 0 && sink_.id() > 0; }
    bool roundTrip(const std::string& text) override {
        std::string back;
        int sender = 0;
        return client_.send(echo_.id(), text) && client_.receive(back, sender) &&
               back.size() == text.size();
    }
    std::string throughput() override {
        for (const std::string& t : numberedTexts()) {
            if (!client_.send(sink_.id(), t)) return "send failed";
        }
        std::string answer;
        int sender = 0;
        if (!client_.send(sink_.id(), "end") || !client_.receive(answer, sender)) return "lost";
        return answer;
    }
    pid_t relayPid() const override { return relay_.pid(); }
    pid_t sinkPid() const override { return sink_.pid(); }

  private:
    int port_ = freePort();
    Helper relay_{"relay", port_};
    Helper echo_{"relayecho", port_};
    Helper sink_{"relaysink", port_};
    bench::plain::Client client_{port_};
};

Side& session() {
    static auto* side = new SessionSide;
    return *side;
}

Side& plain() {
    static auto* side = new PlainSide;
    return *side;
}

// Every sample of a benchmark over all its runs, for the summary.
struct Samples {
    const char* name;
    std::vector<double> values;
};
Samples roundTripSession{"round trip, session (us)", {}};
Samples roundTripPlain{"round trip, plain relay (us)", {}};
Samples throughputSession{"10,000 messages, session (ms)", {}};
Samples throughputPlain{"10,000 messages, plain relay (ms)", {}};

double percentile(std::vector<double> values, int percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

void reportPercentiles(benchmark::State& state, const std::vector<double>& values) {
    state.counters["median"] = percentile(values, 50);
    state.counters["p99"] = percentile(values, 99);
}

// Player A (here) → relay → player B (echo) → relay → A.
void chatRoundTrip(benchmark::State& state, Side& side, Samples& all) {
    if (!side.ready()) return state.SkipWithError("the programs did not come up");
    std::string text(kMessageBytes, 'r');
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        bool back = side.roundTrip(text);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!back) state.SkipWithError("lost");
    }
    reportPercentiles(state, micros);
    all.values.insert(all.values.end(), micros.begin(), micros.end());
}

void BM_ChatRoundTripSession(benchmark::State& state) {
    chatRoundTrip(state, session(), roundTripSession);
}
void BM_ChatRoundTripPlainRelay(benchmark::State& state) {
    chatRoundTrip(state, plain(), roundTripPlain);
}
BENCHMARK(BM_ChatRoundTripSession)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ChatRoundTripPlainRelay)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 numbered chat messages of 100 bytes to the sink through the relay; the sink
// confirms that every one came, in order.
void chatThroughput(benchmark::State& state, Side& side, Samples& all) {
    if (!side.ready()) return state.SkipWithError("the programs did not come up");
    double relay0 = bench::cpuSeconds(side.relayPid());
    double sink0 = bench::cpuSeconds(side.sinkPid());
    std::vector<double> millis;
    const std::string expected = "ok " + std::to_string(kThroughputMessages);
    for (auto _ : state) {
        auto start = Clock::now();
        std::string answer = side.throughput();
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (answer != expected) state.SkipWithError(answer.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kThroughputMessages);
    reportPercentiles(state, millis);
    all.values.insert(all.values.end(), millis.begin(), millis.end());
    // CPU the relay and the sink spent on each message, to tell work from waiting.
    double messages = static_cast<double>(state.iterations()) * kThroughputMessages;
    state.counters["relay_cpu_us_per_msg"] =
        1e6 * (bench::cpuSeconds(side.relayPid()) - relay0) / messages;
    state.counters["sink_cpu_us_per_msg"] =
        1e6 * (bench::cpuSeconds(side.sinkPid()) - sink0) / messages;
}

void BM_ChatThroughputSession(benchmark::State& state) {
    chatThroughput(state, session(), throughputSession);
}
void BM_ChatThroughputPlainRelay(benchmark::State& state) {
    chatThroughput(state, plain(), throughputPlain);
}
BENCHMARK(BM_ChatThroughputSession)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChatThroughputPlainRelay)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// For information: 100 bytes there and back over one plain TCP connection, no relay.
void BM_TcpPingPong(benchmark::State& state) {
    static int port = freePort();
    static Helper* server = new Helper("tcpecho", port);
    static int fd = [] {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in sa = loopbackAddress(port);
        return ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? s : -1;
    }();
    if (server->pid() <= 0 || fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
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
    reportPercentiles(state, micros);
}
BENCHMARK(BM_TcpPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

// CPU of a hosting program with 10 joined programs that do nothing, over 10 seconds;
// one run, it has no rival.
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
BENCHMARK(BM_IdleHostCpu)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void printComparison(const Samples& ours, const Samples& rival) {
    if (ours.values.empty() || rival.values.empty()) return;
    for (const Samples* s : {&ours, &rival}) {
        std::printf("%-36s median %10.1f   p99 %10.1f   (%zu samples)\n", s->name,
                    percentile(s->values, 50), percentile(s->values, 99), s->values.size());
    }
    std::printf("%-36s median %10.2f   p99 %10.2f\n", "  ratio session / plain relay",
                percentile(ours.values, 50) / percentile(rival.values, 50),
                percentile(ours.values, 99) / percentile(rival.values, 99));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--role") == 0) return runRole(argv[2], argv[3]);
    ::signal(SIGPIPE, SIG_IGN);
    int status = bench::runInterleaved(argc, argv);
    std::printf("\nAll samples of all runs:\n");
    printComparison(roundTripSession, roundTripPlain);
    printComparison(throughputSession, throughputPlain);
    return status;
}
