// Time, sleeping, waiting on descriptors, memory mappings, random bytes and sockets
// through the kernel under qemu-arm.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// Binds server to a free port on the loopback, listens, and gives the address bound.
bool listenOnLoopback(int server, int backlog, sockaddr_in& address) {
    // Port 0 asks the kernel to pick a free port, and getsockname then writes the chosen one back
    // into address, so the caller can connect with the same structure. The chain stops at the
    // first call that fails, which leaves that call's errno for the caller.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    socklen_t length = sizeof address;
    return bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           listen(server, backlog) == 0;
}

// Wall-clock time in microseconds. The seconds are widened before the multiplication, because a
// 32-bit product would overflow after 2147 seconds. Callers subtract two readings to time a call,
// so a clock set back or forward in between would distort the result.
long long now_us() {
    struct timeval tv;
    EXPECT_EQ(gettimeofday(&tv, nullptr), 0);
    return static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

TEST(Linux24Io, TimeOfDayIsTodayAndAgreesWithTime) {
    long long us = now_us();
    EXPECT_GT(us / 1000000, 1600000000LL);  // after 2020
    time_t t = time(nullptr);
    // The two clocks are read one after the other and cut to whole seconds, so a second may turn
    // over between them; hence a tolerance and not equality.
    EXPECT_LE(llabs(static_cast<long long>(t) - us / 1000000), 2);
}

TEST(Linux24Io, SleepsLastAtLeastAsLongAsAsked) {
    struct {
        time_t seconds;
        long nanoseconds;
    } const cases[] = {{0, 20000000}, {0, 150000000}, {1, 0}};
    for (const auto& c : cases) {
        struct timespec t = {c.seconds, c.nanoseconds};
        long long before = now_us();
        ASSERT_EQ(nanosleep(&t, nullptr), 0);
        long long slept = now_us() - before;
        // Brought to the unit of now_us(): {0, 150000000} gives 150000 and {1, 0} gives 1000000.
        long long wanted = static_cast<long long>(c.seconds) * 1000000 + c.nanoseconds / 1000;
        EXPECT_GE(slept, wanted);
        // Two seconds of slack allow for a busy machine and the emulator, yet still catch a sleep
        // whose units were misread: the 20 ms case has to end before 2.02 s.
        EXPECT_LT(slept, wanted + 2000000);
    }
    // tv_nsec has to stay below one second, so 1000000000 is the smallest value out of range.
    struct timespec bad = {0, 1000000000L};
    EXPECT_EQ(nanosleep(&bad, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    long long before = now_us();
    EXPECT_EQ(usleep(30000), 0);
    EXPECT_GE(now_us() - before, 30000);
}

TEST(Linux24Io, SelectAndPollSeeAPipeBecomeReadable) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fds[0], &readable);
    // The pipe is still empty, so select has to run through the whole 50 ms and return 0.
    struct timeval wait = {0, 50000};
    long long before = now_us();
    EXPECT_EQ(select(fds[0] + 1, &readable, nullptr, nullptr, &wait), 0);
    EXPECT_GE(now_us() - before, 50000);  // the 32-bit timeval the kernel read was right
    // poll counts its timeout in milliseconds, unlike the microseconds of the timeval above. It
    // leaves events alone and rewrites revents on each call, so p serves for the later polls too.
    struct pollfd p = {fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 10), 0);

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // select overwrites the set with the descriptors that are ready, so after the timeout it is
    // empty and has to be filled again. The timeval may have been changed as well and is set anew
    // below.
    FD_ZERO(&readable);
    FD_SET(fds[0], &readable);
    wait = {5, 0};
    EXPECT_EQ(select(fds[0] + 1, &readable, nullptr, nullptr, &wait), 1);
    EXPECT_TRUE(FD_ISSET(fds[0], &readable));
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(p.revents & POLLIN, POLLIN);
    // With the write end closed the byte already in the pipe can still be read. After that the
    // pipe is at its end, and poll reports POLLHUP although events asks for POLLIN alone.
    close(fds[1]);
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    close(fds[0]);
}

TEST(Linux24Io, AnonymousAndFileMappings) {
    const size_t size = 3 * 4096;
    // An anonymous mapping has no file behind it, hence descriptor -1 and offset 0. The kernel
    // hands out such pages filled with zeros, which p[0] samples before the memset.
    auto* p = static_cast<unsigned char*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(p[0], 0);
    // Writing the whole length touches all three pages, so a mapping shorter than asked would
    // fault here.
    memset(p, 0xab, size);
    EXPECT_EQ(p[size - 1], 0xab);
    EXPECT_EQ(munmap(p, size), 0);

    char name[] = "/tmp/linux24-mapXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string text(8192, 'a');
    // The file is two pages long and the word begins exactly at the second. A mapping at offset
    // 4096 must therefore start with "hello"; one that lost its offset would show 'a' instead.
    text.replace(4096, 5, "hello");
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The offset goes to mmap2 in pages.
    auto* page = static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 4096));
    ASSERT_NE(page, MAP_FAILED) << strerror(errno);
    EXPECT_EQ(std::string(page, 5), "hello");
    munmap(page, 4096);
    // An offset has to be a multiple of the page size. 100 cannot be expressed in pages, so it
    // must be refused and not rounded down to 0.
    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 100), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
    // Here length and offset are valid, which leaves the descriptor, 999, that this test never
    // opened, as the reason for the failure.
    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, 999, 0), MAP_FAILED);
    EXPECT_EQ(errno, EBADF);
    close(fd);
    unlink(name);
}

TEST(Linux24Io, EntropyFillsTheBuffer) {
    unsigned char a[64] = {}, b[64] = {};
    ASSERT_EQ(getentropy(a, sizeof a), 0);
    ASSERT_EQ(getentropy(b, sizeof b), 0);
    // Two independent draws of 64 bytes agree with a chance of 1 in 2^512, so equal buffers mean a
    // constant or repeated source.
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    // Both buffers started as zeros, so a part left unfilled shows up as zero bytes. Random data
    // holds 64 / 256 = 0.25 of them on average; a fill that stopped after 48 bytes would leave at
    // least 16 and fail.
    int zeros = 0;
    for (unsigned char c : a) zeros += c == 0;
    EXPECT_LT(zeros, 16);
    // One call gives at most 256 bytes. The array has just 64, so the length must be refused
    // before anything is written to it.
    EXPECT_EQ(getentropy(a, 257), -1);
    EXPECT_EQ(errno, EIO);
}

TEST(Linux24Io, SocketPairCarriesBytesBothWays) {
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0) << strerror(errno);
    EXPECT_EQ(send(s[0], "ping", 4, 0), 4);
    // Zeroed and longer than the message, so the four bytes received are followed by a terminator
    // and can be compared as a string.
    char buffer[8] = {};
    EXPECT_EQ(recv(s[1], buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");
    // Nothing was sent towards s[0]. MSG_DONTWAIT turns what would be an endless wait into EAGAIN.
    EXPECT_EQ(recv(s[0], buffer, sizeof buffer, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(s[0]);
    close(s[1]);
}

TEST(Linux24Io, TcpOnLoopback) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    int yes = 1;
    EXPECT_EQ(setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    struct sockaddr_in address = {};
    ASSERT_TRUE(listenOnLoopback(server, 1, address));
    EXPECT_NE(ntohs(address.sin_port), 0);
    EXPECT_STREQ(inet_ntoa(address.sin_addr), "127.0.0.1");

    // One thread can play both sides: the kernel completes the handshake for a listening socket on
    // its own, so connect returns before accept is called.
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(send(client, "hello", 5, 0), 5);
    char buffer[8] = {};
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");
    close(client);
    close(accepted);

    // Nothing listens on the port any more: the kernel's ECONNREFUSED (111) arrives as newlib's.
    close(server);
    // A fresh socket is used for the second attempt, while address still holds the port that the
    // closed server had.
    int again = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(again, reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    close(again);
}

TEST(Linux24Io, InetAddressText) {
    struct {
        const char* text;
        bool valid;
        uint32_t host_order;
    } const cases[] = {{"127.0.0.1", true, 0x7f000001},
                       {"192.168.1.200", true, 0xc0a801c8},
                       {"0.0.0.0", true, 0},
                       {"256.1.1.1", false, 0},
                       {"1.2.3", false, 0},
                       {"1.2.3.4x", false, 0}};
    for (const auto& c : cases) {
        struct in_addr a = {};
        // inet_aton answers 1 for success and 0 for failure, the reverse of most socket calls, and
        // stores the address in network order, hence the ntohl below.
        EXPECT_EQ(inet_aton(c.text, &a), c.valid ? 1 : 0) << c.text;
        if (c.valid) {
            EXPECT_EQ(ntohl(a.s_addr), c.host_order) << c.text;
        }
    }
}

}  // namespace

namespace {

// The last parameter names the hosts file to read, so the test can supply its own and does not
// depend on the names known to the machine it runs on. The declaration has to match the definition
// by hand: with C linkage the linker does not check parameter types.
extern "C" int linux24_getaddrinfo_from(const char* node, const char* service,
                                        const struct addrinfo* hints, struct addrinfo** result,
                                        const char* hosts_file);

// Used with F_GETFD for FD_CLOEXEC and with F_GETFL for O_NONBLOCK; the two commands read separate
// sets of flags. A failed fcntl gives -1, which has all bits set, so the sign is tested first. The
// answer is then false, the same as for a flag that is clear.
bool has_flag(int fd, int command, int flag) {
    int flags = fcntl(fd, command);
    return flags >= 0 && (flags & flag) != 0;
}

}  // namespace

TEST(Linux24Io, ClockGettimeReadsTheTimeOfDay) {
    // Both clocks are held to the time of day: the reading has to fall between two calls of
    // now_us(). For CLOCK_MONOTONIC this is a property of this layer; elsewhere that clock usually
    // counts from some other start.
    for (clockid_t clock : {CLOCK_REALTIME, CLOCK_MONOTONIC}) {
        struct timespec t;
        const long long before = now_us();
        ASSERT_EQ(clock_gettime(clock, &t), 0);
        // Nanoseconds are cut to whole microseconds to match now_us(), so a reading within the
        // same microsecond as the later call still passes the upper bound.
        const long long at = static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
        EXPECT_GE(at, before) << clock;
        EXPECT_LE(at, now_us()) << clock;
        EXPECT_LT(t.tv_nsec, 1000000000L);
    }
    struct timespec t;
    EXPECT_EQ(clock_gettime(static_cast<clockid_t>(2), &t), -1);  // CPU time: none in 2.4
    EXPECT_EQ(errno, EINVAL);
}

// 2.4 knows neither SOCK_CLOEXEC nor SOCK_NONBLOCK nor accept4: the layer sets the flags
// after the call, and a message of two parts goes out with sendmsg.
TEST(Linux24Io, SocketFlagsAcceptFourAndSendmsg) {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0) << strerror(errno);
    EXPECT_TRUE(has_flag(server, F_GETFD, FD_CLOEXEC));
    // A flag that was not asked for must stay clear; the client below checks the opposite pair.
    EXPECT_FALSE(has_flag(server, F_GETFL, O_NONBLOCK));
    struct sockaddr_in address = {};
    ASSERT_TRUE(listenOnLoopback(server, SOMAXCONN, address));

    int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(has_flag(client, F_GETFL, O_NONBLOCK));
    EXPECT_FALSE(has_flag(client, F_GETFD, FD_CLOEXEC));
    // A non-blocking connect may finish at once or return -1 with EINPROGRESS. In the second case
    // POLLOUT tells when the attempt has ended, so the poll below comes before the accept.
    int r = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    EXPECT_TRUE(r == 0 || errno == EINPROGRESS) << strerror(errno);
    struct pollfd writable = {client, POLLOUT, 0};
    ASSERT_EQ(poll(&writable, 1, 5000), 1);

    // The refused call must leave the waiting connection in the queue. The server socket blocks
    // and there is just one client, so if the connection were taken here the next accept4 would
    // hang.
    EXPECT_EQ(accept4(server, nullptr, nullptr, 0x1), -1);  // no such flag
    EXPECT_EQ(errno, EINVAL);
    int accepted = accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(accepted, 0) << strerror(errno);
    EXPECT_TRUE(has_flag(accepted, F_GETFD, FD_CLOEXEC));
    EXPECT_TRUE(has_flag(accepted, F_GETFL, O_NONBLOCK));

    char head[] = "he", tail[] = "llo";
    // The two pieces, 2 and 3 bytes, go out in one call and reach the other end as the five bytes
    // "hello" with no border between them.
    struct iovec parts[2] = {{head, 2}, {tail, 3}};
    struct msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // With MSG_NOSIGNAL a peer that has gone gives an EPIPE error, where SIGPIPE would end the
    // test program.
    EXPECT_EQ(sendmsg(client, &message, MSG_NOSIGNAL), 5) << strerror(errno);
    // The accepted socket does not block, so recv could come too early and fail with EAGAIN; poll
    // waits for the data first.
    struct pollfd readable = {accepted, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    char buffer[8] = {};
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), -1);  // nothing more: it does not block
    EXPECT_EQ(errno, EAGAIN);
    close(client);
    close(accepted);
    close(server);
}

TEST(Linux24Io, AddressesOfNamesFromNumbersAndHostsFile) {
    char hosts[] = "/tmp/linux24-hosts-XXXXXX";
    int fd = mkstemp(hosts);
    ASSERT_GE(fd, 0);
    const char text[] =
        "# the console's names\n127.0.0.1 localhost\n"
        "10.1.2.3   gp2x handheld  # its address on the cradle\n"
        "::1 ip6-localhost\n";
    // The length leaves out the terminating zero of the literal, which does not belong in the
    // file.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);

    // One lookup and its outcome. When error is not 0, address and port are placeholders that the
    // loop never compares.
    struct Case {
        const char* node;
        const char* service;
        int flags;
        int family;
        int error;            // 0: an address
        const char* address;  // then this one
        int port;
    };
    const Case cases[] = {
        {"192.168.0.7", "8080", 0, AF_INET, 0, "192.168.0.7", 8080},
        {"handheld", nullptr, 0, AF_UNSPEC, 0, "10.1.2.3", 0},
        {"GP2X", "80", 0, AF_INET, 0, "10.1.2.3", 80},
        {"localhost", nullptr, 0, AF_INET, 0, "127.0.0.1", 0},
        {nullptr, "9", 0, AF_INET, 0, "127.0.0.1", 9},
        {nullptr, "9", AI_PASSIVE, AF_INET, 0, "0.0.0.0", 9},
        {"cradle", nullptr, 0, AF_INET, EAI_NONAME, nullptr, 0},         // a comment's word
        {"ip6-localhost", nullptr, 0, AF_INET, EAI_NONAME, nullptr, 0},  // not IPv4
        {"handheld", nullptr, AI_NUMERICHOST, AF_INET, EAI_NONAME, nullptr, 0},
        {"10.0.0.1", "http", 0, AF_INET, EAI_SERVICE, nullptr, 0},
        {"10.0.0.1", "70000", 0, AF_INET, EAI_SERVICE, nullptr, 0},
        {"10.0.0.1", nullptr, 0, 10 /* AF_INET6 */, EAI_FAMILY, nullptr, 0},
        {nullptr, nullptr, 0, AF_INET, EAI_NONAME, nullptr, 0},
    };
    for (const Case& c : cases) {
        struct addrinfo hints = {};
        hints.ai_family = c.family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = c.flags;
        struct addrinfo* found = nullptr;
        // Building a std::string from a null pointer is undefined, so the rows without a node get
        // a label for the messages.
        const std::string name = c.node ? c.node : "(none)";
        ASSERT_EQ(linux24_getaddrinfo_from(c.node, c.service, &hints, &found, hosts), c.error)
            << name;
        if (c.error != 0) {
            // found starts as null and has to be null after an error, so there is nothing to free
            // on this path.
            EXPECT_EQ(found, nullptr) << name;
            continue;
        }
        ASSERT_NE(found, nullptr) << name;
        ASSERT_EQ(found->ai_family, AF_INET);
        EXPECT_EQ(found->ai_socktype, SOCK_STREAM);
        // The hints name one socket type and each name in the file has one IPv4 address, so the
        // list holds a single entry.
        EXPECT_EQ(found->ai_next, nullptr);
        const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        // inet_ntoa returns a static buffer that its next call overwrites, so the text is compared
        // at once and not kept.
        EXPECT_STREQ(inet_ntoa(a->sin_addr), c.address) << name;
        EXPECT_EQ(ntohs(a->sin_port), c.port) << name;
        freeaddrinfo(found);
    }
    unlink(hosts);
}

// The interfaces from SIOCGIFCONF: the loopback one is always there, up, with its mask.
TEST(Linux24Io, InterfacesListTheLoopback) {
    struct ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0) << strerror(errno);
    bool loopback = false;
    for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // ifa_addr may be null on other systems; here each entry must carry an IPv4 address, which
        // the cast below relies on.
        ASSERT_NE(i->ifa_addr, nullptr);
        EXPECT_EQ(i->ifa_addr->sa_family, AF_INET);
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        // Both sides are in network order. Other interfaces are passed over, since their names and
        // number depend on the machine.
        if (a->sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
        loopback = true;
        EXPECT_STREQ(i->ifa_name, "lo");
        EXPECT_NE(i->ifa_flags & 0x1, 0u);  // IFF_UP
        EXPECT_NE(i->ifa_flags & 0x8, 0u);  // IFF_LOOPBACK
        ASSERT_NE(i->ifa_netmask, nullptr);
        EXPECT_STREQ(inet_ntoa(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr),
                     "255.0.0.0");
    }
    EXPECT_TRUE(loopback);
    freeifaddrs(list);
}
