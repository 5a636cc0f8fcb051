// A host facing peers that break the protocol, written with plain sockets: it
// stays up, serves the others and delivers nothing it should not.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/net/net_test_support.h"

namespace korvane {
namespace {

using nettest::frame;
using nettest::RawPeer;
using nettest::WireMessage;

class HostilePeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("net-hostile");
        port_ = nettest::freePort();
        host_ = std::make_unique<nettest::Probe>(folder_ + "/host");
        ASSERT_EQ(host_->command("host|" + std::to_string(port_)), "1");
        ASSERT_EQ(host_->command("add|Hana"), "101");
        ASSERT_TRUE(victim_.connectTo(port_));
        ASSERT_EQ(victim_.registerPlayer("Vic"), 102);
    }
    void TearDown() override { testing::removeTree(folder_); }

    // The host still serves: the victim's chat reaches Hana as the next message,
    // a message to the victim reaches it, and the count is as expected.
    void expectServing(const std::string& tag) {
        ASSERT_TRUE(victim_.sendMessage({3, 101, 102, "ping " + tag}));
        EXPECT_EQ(host_->receive(101), "ping " + tag);
        EXPECT_EQ(host_->command("sender"), "102");
        EXPECT_EQ(host_->command("send|101|102|pong " + tag), "1");
        WireMessage m;
        ASSERT_TRUE(victim_.readMessage(m)) << tag;
        EXPECT_EQ(m.payload, "pong " + tag);
        EXPECT_EQ(m.b, 101);
        EXPECT_EQ(host_->command("count"), "2");
    }

    std::string folder_;
    int port_ = 0;
    std::unique_ptr<nettest::Probe> host_;
    RawPeer victim_;
};

std::string withMagic(const std::string& message, const char* magic) {
    std::string out = message;
    out.replace(0, 4, magic);
    return out;
}

TEST_F(HostilePeerTest, BrokenFramesAndMessagesLeaveTheHostServing) {
    std::string chat = nettest::encodeMessage({3, 101, 102, "forged"});
    std::string lengthy = chat;
    lengthy[5] = 100;  // L says 100 bytes, 6 came
    std::mt19937 random(7);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
        bool close;  // the peer hangs up afterwards
    } cases[] = {
        {"no NL", "XY" + frame(chat).substr(2), false},
        {"over 16384", std::string("NL\x40\x01", 4) + std::string(16385, 'x'), false},
        {"short message", frame(chat.substr(0, 19)), false},
        {"wrong magic", frame(withMagic(chat, "KRVX")), false},
        {"L past the end", frame(lengthy), false},
        {"garbage", garbage, false},
        {"short registration", frame(nettest::encodeMessage({1, 0, 0, "tiny"})), false},
        {"dropped mid-frame", frame(chat).substr(0, 12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer attacker;
        ASSERT_TRUE(attacker.connectTo(port_));
        attacker.sendBytes(c.bytes);
        if (c.close) attacker.close();
        WireMessage m;
        EXPECT_FALSE(attacker.readMessage(m, 200));
        expectServing(c.name);
    }
    EXPECT_EQ(host_->command("receive|101"), "");
}

TEST_F(HostilePeerTest, SpoofedSendersAndShortRequestsAreDropped) {
    RawPeer attacker;
    ASSERT_TRUE(attacker.connectTo(port_));
    int32_t own = attacker.registerPlayer("Mallory");
    ASSERT_EQ(own, 103);
    // As the victim, to Hana and to everyone; removing the victim and Hana.
    ASSERT_TRUE(attacker.sendMessage({3, 101, 102, "as Vic"}));
    ASSERT_TRUE(attacker.sendMessage({3, -1, 101, "as Hana"}));
    ASSERT_TRUE(attacker.sendMessage({4, 0, 102, ""}));
    ASSERT_TRUE(attacker.sendMessage({4, 0, 101, ""}));
    // Requests in another player's name, and with payloads too short to read.
    ASSERT_TRUE(attacker.sendMessage({101, 0, 102, ""}));
    ASSERT_TRUE(attacker.sendMessage({102, 0, own, "\x01"}));
    ASSERT_TRUE(attacker.sendMessage({103, 0, own, ""}));
    // A genuine request is answered, and only it.
    ASSERT_TRUE(attacker.sendMessage({103, 0, own, nettest::encodeInt(102)}));
    WireMessage m;
    ASSERT_TRUE(attacker.readMessage(m));
    EXPECT_EQ(m.type, 103);
    EXPECT_EQ(m.a, own);
    EXPECT_EQ(m.payload, "Vic");
    EXPECT_FALSE(attacker.readMessage(m, 200));

    ASSERT_TRUE(victim_.sendMessage({3, 101, 102, "genuine"}));
    EXPECT_EQ(host_->receive(101), "genuine");
    EXPECT_EQ(host_->command("receive|101"), "");
    EXPECT_FALSE(victim_.readMessage(m, 200));
    EXPECT_EQ(host_->command("count"), "3");
    EXPECT_EQ(host_->command("name|101"), "Hana");
}

// A is a target only in chat; any other message that names one is passed over:
// a registration, a removal or a request with A set does nothing and gets no reply.
TEST_F(HostilePeerTest, MessagesOtherThanChatWithATargetArePassedOver) {
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port_));
    ASSERT_TRUE(peer.sendMessage({1, 7, 0, nettest::registration("Ghost", false)}));
    WireMessage m;
    EXPECT_FALSE(peer.readMessage(m, 300)) << "type " << int(m.type) << " A " << m.a;
    const int32_t own = peer.registerPlayer("Mallory");
    ASSERT_EQ(own, 103) << "the registration with a target took no id";

    const WireMessage addressed[] = {
        {4, 5, own, ""},
        {101, 5, own, ""},
        {102, 5, own, nettest::encodeInt(0)},
        {103, 5, own, nettest::encodeInt(102)},
        {104, 5, own, ""},
    };
    for (const WireMessage& request : addressed) {
        SCOPED_TRACE(int(request.type));
        ASSERT_TRUE(peer.sendMessage(request));
        EXPECT_FALSE(peer.readMessage(m, 300)) << "answered with type " << int(m.type);
    }
    EXPECT_EQ(host_->command("count"), "3") << "Mallory is still registered";
    EXPECT_EQ(host_->command("name|103"), "Mallory");

    ASSERT_TRUE(peer.sendMessage({101, 0, own, ""}));
    ASSERT_TRUE(peer.readMessage(m));
    EXPECT_EQ(m.type, 101);
    EXPECT_EQ(m.a, own);
    EXPECT_EQ(m.payload, nettest::encodeInt(3));
    ASSERT_TRUE(peer.sendMessage({4, 0, own, ""}));
    expectServing("after");
}

}  // namespace
}  // namespace korvane
