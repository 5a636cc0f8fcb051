// Network sessions between real programs on loopback: a host and joining probe
// programs on the runtime's entry, and raw peers written here.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/net/net_test_support.h"

namespace korvane {
namespace {

using nettest::Probe;
using nettest::RawPeer;
using nettest::WireMessage;

class NetSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("net");
        port_ = std::to_string(nettest::freePort());
    }
    void TearDown() override { testing::removeTree(folder_); }
    // A probe program in a folder of its own.
    std::unique_ptr<Probe> probe(const std::string& name) {
        std::string folder = folder_ + "/" + name;
        return std::make_unique<Probe>(folder);
    }
    // The host's session with its player Hana, id 101.
    void hostWithHana(Probe& host) {
        ASSERT_EQ(host.command("host|" + port_), "1");
        ASSERT_EQ(host.command("add|Hana"), "101");
    }
    // Joins at address and adds the player name, which must get id.
    void joinAs(Probe& probe, const std::string& name, const std::string& id,
                const std::string& address = "127.0.0.1") {
        ASSERT_EQ(probe.command("join|" + address + "|" + port_), "1");
        ASSERT_EQ(probe.command("add|" + name), id);
    }
    std::string folder_;
    std::string port_;
};

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST_F(NetSessionTest, HostAndTwoJoiningProgramsShareIdsNamesAndChat) {
    auto host = probe("host");
    auto ann = probe("ann");
    auto bob = probe("bob");
    hostWithHana(*host);
    // Each joining program's hidden requester player is registered before its hello.
    joinAs(*ann, "Ann", "103");
    joinAs(*bob, "Bob", "105", "");  // empty address: this machine

    // Visible players only, in registration order; "0" past the end.
    EXPECT_EQ(bob->command("count"), "3");
    EXPECT_EQ(bob->command("id|0"), "101");
    EXPECT_EQ(bob->command("id|1"), "103");
    EXPECT_EQ(ann->command("id|2"), "105");
    EXPECT_EQ(ann->command("id|3"), "0");
    EXPECT_EQ(ann->command("id|-1"), "0");
    EXPECT_EQ(host->command("name|103"), "Ann");
    EXPECT_EQ(ann->command("name|999"), "");

    // One to one, in order; the sender is the last message's.
    EXPECT_EQ(ann->command("send|103|105|one"), "1");
    EXPECT_EQ(ann->command("send|103|105|two"), "1");
    EXPECT_EQ(bob->receive(105), "one");
    EXPECT_EQ(bob->receive(105), "two");
    EXPECT_EQ(bob->command("sender"), "103");
    // Nothing waiting: the empty text, and the last sender stays.
    EXPECT_EQ(bob->command("receive|105"), "");
    EXPECT_EQ(bob->command("sender"), "103");

    // Target 0 is every visible player, the sender's own included.
    EXPECT_EQ(host->command("send|101|0|to all"), "1");
    EXPECT_EQ(ann->receive(103), "to all");
    EXPECT_EQ(bob->receive(105), "to all");
    EXPECT_EQ(host->receive(101), "to all");
    EXPECT_EQ(bob->command("sender"), "101");
}

TEST_F(NetSessionTest, NoProgramSpeaksAsOrRemovesAnotherProgramsPlayer) {
    auto host = probe("host");
    auto ann = probe("ann");
    hostWithHana(*host);
    joinAs(*ann, "Ann", "103");

    // Written, but the host drops a chat whose sender is not the writer's player.
    EXPECT_EQ(ann->command("send|101|101|forged"), "1");
    EXPECT_EQ(ann->command("remove|101"), "1");
    EXPECT_EQ(ann->command("send|103|101|genuine"), "1");
    EXPECT_EQ(host->receive(101), "genuine");
    EXPECT_EQ(host->command("sender"), "103");
    EXPECT_EQ(host->command("receive|101"), "");
    EXPECT_EQ(ann->command("count"), "2");
}

TEST_F(NetSessionTest, RemovedPlayerIsForgottenByTheHostButKeepsItsMessages) {
    auto host = probe("host");
    auto ann = probe("ann");
    hostWithHana(*host);
    joinAs(*ann, "Ann", "103");
    EXPECT_EQ(host->command("send|101|103|kept"), "1");
    pause(200);
    EXPECT_EQ(ann->command("remove|103"), "1");
    EXPECT_EQ(host->command("count"), "1");
    EXPECT_EQ(host->command("name|103"), "");
    EXPECT_EQ(ann->command("receive|103"), "kept");
    // Messages to a forgotten player go nowhere.
    EXPECT_EQ(host->command("send|101|103|lost"), "1");
    pause(200);
    EXPECT_EQ(ann->command("receive|103"), "");
}

TEST_F(NetSessionTest, KilledProgramsPlayersAreForgottenAndTheOthersServed) {
    auto host = probe("host");
    auto ann = probe("ann");
    auto bob = probe("bob");
    hostWithHana(*host);
    joinAs(*ann, "Ann", "103");
    joinAs(*bob, "Bob", "105");
    EXPECT_EQ(host->command("count"), "3");

    ann->process().kill(SIGKILL);
    std::string count;
    for (int i = 0; i < 50 && count != "2"; ++i) {
        pause(20);
        count = host->command("count");
    }
    EXPECT_EQ(count, "2");
    EXPECT_EQ(host->command("name|103"), "");
    EXPECT_EQ(host->command("send|101|105|still here"), "1");
    EXPECT_EQ(bob->receive(105), "still here");
    EXPECT_EQ(bob->command("id|1"), "105");
}

TEST_F(NetSessionTest, LongNamesAreCutAndLongTextsRefused) {
    auto host = probe("host");
    ASSERT_EQ(host->command("host|" + port_), "1");
    EXPECT_EQ(host->command("addlong|200"), "101");
    EXPECT_EQ(host->command("name|101"), std::string(126, 'n'));
    EXPECT_EQ(host->command("sendlong|101|101|2049"), "0");
    EXPECT_EQ(host->command("sendlong|101|101|2048"), "1");
    EXPECT_EQ(host->receive(101), std::string(2048, 't'));
    EXPECT_EQ(host->command("receive|101"), "");
}

TEST_F(NetSessionTest, HostServesManyConnections) {
    auto host = probe("host");
    ASSERT_EQ(host->command("host|" + port_), "1");
    constexpr int kPeers = 150;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->connectTo(std::stoi(port_))) << i;
    }
    for (int i = 0; i < kPeers; ++i) {
        ASSERT_EQ(peers[i]->registerPlayer("p" + std::to_string(i)), 101 + i) << i;
    }
    EXPECT_EQ(host->command("count"), std::to_string(kPeers));
    EXPECT_EQ(host->command("name|250"), "p149");
    EXPECT_EQ(host->command("add|Hana"), "252");  // 251: the host's requester
    EXPECT_EQ(host->command("send|252|250|to the last"), "1");
    WireMessage m;
    ASSERT_TRUE(peers[kPeers - 1]->readMessage(m));
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.a, 250);
    EXPECT_EQ(m.b, 252);
    EXPECT_EQ(m.payload, "to the last");
    ASSERT_TRUE(peers[kPeers - 1]->sendMessage({3, 252, 250, "back"}));
    EXPECT_EQ(host->receive(252), "back");
}

TEST_F(NetSessionTest, LocalAddressesEndTheSession) {
    auto host = probe("host");
    auto ann = probe("ann");
    ASSERT_EQ(host->command("host|" + port_), "1");
    joinAs(*ann, "Ann", "102");
    std::string addresses = host->command("addresses");
    ASSERT_FALSE(addresses.empty());
    size_t start = 0;
    for (;;) {
        size_t end = addresses.find('|', start);
        std::string one = addresses.substr(start, end - start);
        EXPECT_TRUE(one.size() > 6 && one.ends_with(":26000")) << addresses;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The host is gone: nobody answers, and nobody can join.
    EXPECT_EQ(ann->command("count"), "0");
    EXPECT_EQ(ann->command("name|102"), "NO_DATA");
    EXPECT_EQ(ann->command("join|127.0.0.1|" + port_), "0");
}

// Before any session there is no host to answer: players and requests fail at once
// instead of waiting for a reply that cannot come.
TEST_F(NetSessionTest, WithoutASessionPlayersAndRequestsFailAtOnce) {
    auto ann = probe("ann");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ann->command("add|Ann"), "-1");
    EXPECT_EQ(ann->command("count"), "0");
    EXPECT_EQ(ann->command("id|0"), "0");
    EXPECT_EQ(ann->command("name|101"), "NO_DATA");
    EXPECT_EQ(ann->command("add|Bea"), "-1");
    // Each would take the whole 2.5 s wait for a host's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // A session started afterwards works as ever.
    auto host = probe("host");
    hostWithHana(*host);
    joinAs(*ann, "Ann", "103");
}

TEST_F(NetSessionTest, PortsOfZeroOrLessMean26000) {
    auto host = probe("host");
    auto ann = probe("ann");
    for (const char* port : {"0", "", "-5"}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(host->command(std::string("host|") + port), "1");
        ASSERT_EQ(ann->command("join|127.0.0.1|26000"), "1");
        // A new session: ids start again at 101.
        EXPECT_EQ(ann->command("add|Ann"), "102");
    }
}

// The test plays the host: replies come late, or of another type, or never.
TEST_F(NetSessionTest, RequestsWaitForTheReplyOfTheirOwnType) {
    nettest::RawListener listener;
    auto ann = probe("ann");
    ann->process().sendLine("join|127.0.0.1|" + std::to_string(listener.port()));
    RawPeer connection(listener.accept());
    WireMessage m;
    ASSERT_TRUE(connection.readMessage(m));
    ASSERT_EQ(m.type, 1);
    EXPECT_EQ(m.payload[8], 1);  // hidden requester
    // Slow answers, as from a busy host on a real network.
    pause(300);
    ASSERT_TRUE(connection.sendMessage({2, 101, 0, ""}));
    ASSERT_TRUE(connection.readMessage(m));
    EXPECT_EQ(m.type, 104);
    EXPECT_EQ(m.b, 101);
    pause(300);
    ASSERT_TRUE(connection.sendMessage({104, 101, 0, nettest::encodeInt(1)}));
    EXPECT_EQ(ann->process().readLineStartingWith("= "), "= 1");

    // A late name reply arrives first; the count takes only its own.
    ann->process().sendLine("count");
    ASSERT_TRUE(connection.readMessage(m));
    EXPECT_EQ(m.type, 101);
    ASSERT_TRUE(connection.sendMessage({103, 101, 0, "Zed"}));
    pause(100);
    ASSERT_TRUE(connection.sendMessage({101, 101, 0, nettest::encodeInt(7)}));
    EXPECT_EQ(ann->process().readLineStartingWith("= "), "= 7");

    // No answer at all: the request gives up after its wait.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ann->command("name|101"), "NO_DATA");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(ann->command("id|0"), "0");
    EXPECT_EQ(ann->command("count"), "0");
}

}  // namespace
}  // namespace korvane
