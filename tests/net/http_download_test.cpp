// HTTPDOWNLOAD against Python's http.server and against small servers written here
// that answer with exactly the bytes a case needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/net/http_download.h"
#include "tests/net/net_test_support.h"

namespace korvane {
namespace {

using nettest::RawPeer;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Serves one connection: reads the request to its blank line, writes response,
// waits stallMs, then closes.
class OneShotServer {
  public:
    OneShotServer(std::string response, int stallMs = 0) {
        nettest::RawListener* listener = &listener_;
        thread_ = std::thread([this, listener, response, stallMs] {
            int fd = listener->accept(10000);
            if (fd < 0) return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            request_ = request;
            ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
            // Stalling: hold the connection until the client gives up or the time passes.
            pollfd p{fd, POLLIN, 0};
            if (stallMs > 0) ::poll(&p, 1, stallMs);
            ::close(fd);
        });
    }
    ~OneShotServer() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return listener_.port(); }
    // The request it read, once it has closed the connection.
    std::string requestWhenDone() {
        thread_.join();
        return request_;
    }

  private:
    nettest::RawListener listener_;
    std::thread thread_;
    std::string request_;
};

// Serves one connection a 200 header, then body bytes without end until the client
// goes away or cap bytes are sent (so a client that never stops still lets it end).
class EndlessServer {
  public:
    static constexpr int64_t kCap = int64_t{1} << 30;

    EndlessServer() {
        nettest::RawListener* listener = &listener_;
        thread_ = std::thread([this, listener] {
            int fd = listener->accept(10000);
            if (fd < 0) return;
            char buffer[1024];
            ::recv(fd, buffer, sizeof buffer, 0);  // the request: one small write
            std::string block = "HTTP/1.0 200 OK\r\n\r\n";
            block.resize(65536, 'e');
            while (sent_ < kCap) {
                ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent_ += n;
            }
            ::close(fd);
        });
    }
    ~EndlessServer() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return listener_.port(); }
    // Bytes sent, once the connection is over.
    int64_t sentWhenDone() {
        thread_.join();
        return sent_;
    }

  private:
    nettest::RawListener listener_;
    std::thread thread_;
    int64_t sent_ = 0;
};

// A client that stopped reading lets the server fill the socket buffers (a few MiB
// on loopback) and no more.
constexpr int64_t kStoppedReading = int64_t{64} << 20;

class HttpDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("http");
        target_ = folder_ + "/got.bin";
        writeFile(target_, "old contents");
    }
    void TearDown() override { testing::removeTree(folder_); }
    double download(int port, const std::string& path = "/file") {
        return HTTPDOWNLOAD("127.0.0.1", path.c_str(), port, target_.c_str());
    }
    std::string folder_;
    std::string target_;
};

TEST_F(HttpDownloadTest, SendsItsRequestAndCutsTheHeaderWhereItEnds) {
    struct Case {
        const char* name;
        std::string response;
        const char* body;
    } cases[] = {
        {"CR LF", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"LF CR LF", "HTTP/1.0 200 OK\nContent-Length: 6\n\r\n\r\nbody", "\r\nbody"},
        {"LF LF", "HTTP/1.1 203 Other\nServer: x\n\nthe rest\n\n", "the rest\n\n"},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(target_, "old contents");
        OneShotServer server(c.response);
        EXPECT_EQ(download(server.port(), "/a/b?c=d"), 1);
        EXPECT_EQ(readFile(target_), c.body);
        EXPECT_EQ(server.requestWhenDone(),
                  "GET /a/b?c=d HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
                  "User-Agent: Korvane game\r\n\r\n");
    }
}

TEST_F(HttpDownloadTest, FailuresLeaveTheOldFile) {
    struct Case {
        const char* name;
        std::string response;
    } cases[] = {
        {"body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello"},
        {"body too long", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhello"},
        {"error status", "HTTP/1.0 500 Oops\r\n\r\nerror page"},
        {"no header end", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"},
        {"no status line", "hello\n\nworld"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneShotServer server(c.response);
        EXPECT_EQ(download(server.port()), 0);
        EXPECT_EQ(readFile(target_), "old contents");
    }
    // Nobody listening.
    EXPECT_EQ(download(nettest::freePort()), 0);
    EXPECT_EQ(readFile(target_), "old contents");
}

TEST_F(HttpDownloadTest, ASilentServerEndsTheDownload) {
    OneShotServer server("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhel", 40000);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(download(server.port()), 0);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(29));
    EXPECT_LT(took, std::chrono::seconds(39));
    EXPECT_EQ(readFile(target_), "old contents");
}

TEST_F(HttpDownloadTest, UnwritableTargetsGiveZero) {
    OneShotServer server("HTTP/1.0 200 OK\r\n\r\nhello");
    std::string missing = folder_ + "/no/such/folder/file.bin";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1", "/", server.port(), missing.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't write to file: " + missing + "\n");

    // A folder in the target's place stays a folder.
    std::string folderTarget = folder_ + "/folder";
    ::mkdir(folderTarget.c_str(), 0755);
    OneShotServer second("HTTP/1.0 200 OK\r\n\r\nhello");
    EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1", "/", second.port(), folderTarget.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              2);  // got.bin and the folder: no temporary file is left
}

// A symbolic link in the target's place is written through: the file it names takes
// the body, and the link stays a link.
TEST_F(HttpDownloadTest, ASymbolicLinkIsWrittenThrough) {
    ASSERT_EQ(::mkdir((folder_ + "/real").c_str(), 0755), 0);
    std::string named = folder_ + "/real/named.bin";
    writeFile(named, "old named contents");
    std::string link = folder_ + "/link.bin";
    ASSERT_EQ(::symlink("real/named.bin", link.c_str()), 0);
    OneShotServer server("HTTP/1.0 200 OK\r\n\r\nthrough the link");
    EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1", "/", server.port(), link.c_str()), 1);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(named), "through the link");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ + "/real"),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file is left beside it

    // A link to a file not made yet makes that file, as an open for writing would.
    std::string dangling = folder_ + "/dangling.bin";
    ASSERT_EQ(::symlink("real/new.bin", dangling.c_str()), 0);
    OneShotServer again("HTTP/1.0 200 OK\r\n\r\nnew through the link");
    EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1", "/", again.port(), dangling.c_str()), 1);
    ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(folder_ + "/real/new.bin"), "new through the link");
}

// What cannot take the body is named, as a file that cannot be opened is: a folder
// or a pipe in the target's place (which stays as it was), and a body the disk
// does not take whole.
TEST_F(HttpDownloadTest, TargetsThatCannotTakeTheBodyAreNamed) {
    std::string folderTarget = folder_ + "/folder";
    ASSERT_EQ(::mkdir(folderTarget.c_str(), 0755), 0);
    std::string pipeTarget = folder_ + "/pipe";
    ASSERT_EQ(::mkfifo(pipeTarget.c_str(), 0644), 0);
    for (const std::string& target : {folderTarget, pipeTarget}) {
        SCOPED_TRACE(target);
        OneShotServer server("HTTP/1.0 200 OK\r\n\r\nhello");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1", "/", server.port(), target.c_str()), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "can't write to file: " + target + "\n");
    }
    struct stat st;
    ASSERT_EQ(::stat(folderTarget.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::stat(pipeTarget.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A full disk: files may not grow past 4 KiB while a body without end comes. The
    // first write the disk refuses ends the download.
    EndlessServer server;
    rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto openBefore = openFiles();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStdout();
    double result = download(server.port());
    std::string printed = ::testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_LT(server.sentWhenDone(), kStoppedReading);
    EXPECT_EQ(openFiles(), openBefore) << "the temporary file is closed";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "can't write to file: " + target_ + "\n");
    EXPECT_EQ(readFile(target_), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              3);  // got.bin, the folder and the pipe: no temporary file is left
}

// A body longer than the download limit ends the download with 0, as a failed one
// does; one of exactly the limit is taken.
TEST_F(HttpDownloadTest, ABodyPastTheLimitEndsTheDownload) {
    constexpr double kDefault = 256.0 * 1024 * 1024;
    EXPECT_EQ(SETDOWNLOADLIMIT(1000), kDefault);
    {
        OneShotServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x'));
        EXPECT_EQ(download(server.port()), 1);
        EXPECT_EQ(readFile(target_), std::string(1000, 'x'));
    }
    writeFile(target_, "old contents");
    {
        OneShotServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'x'));
        EXPECT_EQ(download(server.port()), 0);
    }
    EndlessServer endless;
    EXPECT_EQ(download(endless.port()), 0);
    EXPECT_LT(endless.sentWhenDone(), kStoppedReading);
    EXPECT_EQ(readFile(target_), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file is left

    // 0, a negative number and not-a-number put the default back.
    EXPECT_EQ(SETDOWNLOADLIMIT(5e9), 1000);
    EXPECT_EQ(SETDOWNLOADLIMIT(0), 5e9);
    EXPECT_EQ(SETDOWNLOADLIMIT(-1), kDefault);
    EXPECT_EQ(SETDOWNLOADLIMIT(std::nan("")), kDefault);
    EXPECT_EQ(SETDOWNLOADLIMIT(0), kDefault);
}

TEST_F(HttpDownloadTest, HostsAndPathsThatWouldChangeTheRequestAreRefused) {
    nettest::RawListener listener;
    const char* paths[] = {"/a b", "/a\r\nX-Evil: 1", "/a\nb", "/a\tb", "/a\x7f"};
    for (const char* path : paths) {
        EXPECT_EQ(download(listener.port(), path), 0) << path;
    }
    EXPECT_EQ(HTTPDOWNLOAD("127.0.0.1\r\nX: y", "/", listener.port(), target_.c_str()), 0);
    EXPECT_EQ(HTTPDOWNLOAD("", "/", listener.port(), target_.c_str()), 0);
    EXPECT_EQ(listener.accept(100), -1);
    EXPECT_EQ(readFile(target_), "old contents");
}

// Python's own server: a real HTTP implementation on the other end.
TEST_F(HttpDownloadTest, DownloadsFromARealServer) {
    std::string site = folder_ + "/site";
    std::filesystem::create_directories(site);
    std::mt19937 random(3);
    std::string data(300000, '\0');
    for (char& c : data) c = static_cast<char>(random());
    writeFile(site + "/data.bin", data);
    int port = nettest::freePort();
    testing::RunningProcess server("/usr/bin/python3", {"-m", "http.server", "--bind", "127.0.0.1",
                                                        "--directory", site, std::to_string(port)});
    RawPeer probe;
    for (int i = 0; i < 200 && !probe.connectTo(port); ++i) {
        probe.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    probe.close();

    EXPECT_EQ(download(port, "/data.bin"), 1);
    EXPECT_TRUE(readFile(target_) == data);
    writeFile(target_, "old contents");
    EXPECT_EQ(download(port, "/missing.bin"), 0);
    EXPECT_EQ(readFile(target_), "old contents");
}

}  // namespace
}  // namespace korvane
