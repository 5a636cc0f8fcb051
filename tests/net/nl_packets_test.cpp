// Reliable packets through the network layer on loopback: packets written together
// with nlWritePackets arrive whole and in order, a peer that does not read makes
// the writer hold back and then drop packets exactly as nlWrite would, and the
// reader's buffer carries packets that straddle its receives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/nl.h"
#include "runtime/net/nl_packet.h"

namespace korvane {
namespace {

// A connected pair of packet sockets on loopback.
class NlPacketsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nlInit());
        listener_ = nlOpen(0, NL_RELIABLE_PACKETS);
        ASSERT_NE(listener_, NL_INVALID);
        ASSERT_TRUE(nlListen(listener_));
        NLaddress address;
        ASSERT_TRUE(nlGetLocalAddr(listener_, &address));
        writer_ = nlOpen(0, NL_RELIABLE_PACKETS);
        ASSERT_TRUE(nlConnect(writer_, &address));
        for (int i = 0; i < 1000 && reader_ == NL_INVALID; ++i) {
            reader_ = nlAcceptConnection(listener_);
            if (reader_ == NL_INVALID) pause();
        }
        ASSERT_NE(reader_, NL_INVALID);
    }
    void TearDown() override { nlShutdown(); }

    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    // The next packet, flushing what the writer holds back while it waits.
    std::string readPacket() {
        std::vector<char> buffer(nl::kMaxPacketSize);
        for (int i = 0; i < 5000; ++i) {
            NLint got = nlRead(reader_, buffer.data(), static_cast<NLint>(buffer.size()));
            if (got > 0) return std::string(buffer.data(), static_cast<size_t>(got));
            if (got < 0) return "read failed";
            NLint none = 0;
            nlWritePackets(writer_, buffer.data(), &none, 0);
            pause();
        }
        return "nothing came";
    }

    NLsocket listener_ = NL_INVALID;
    NLsocket writer_ = NL_INVALID;
    NLsocket reader_ = NL_INVALID;
};

// Packet i: size bytes, each the letter of its number, so a shifted or cut packet shows.
std::string packet(size_t i, size_t size) {
    return std::string(size, static_cast<char>('a' + i % 26));
}

struct Batch {
    std::string bytes;
    std::vector<NLint> sizes;
    void add(const std::string& p) {
        bytes += p;
        sizes.push_back(static_cast<NLint>(p.size()));
    }
    NLint write(NLsocket s) const {
        return nlWritePackets(s, bytes.data(), sizes.data(), static_cast<NLint>(sizes.size()));
    }
};

TEST_F(NlPacketsTest, PacketsWrittenTogetherArriveWholeAndInOrder) {
    const std::vector<size_t> sizes = {20, 0, 1, 2068, nl::kMaxPacketSize, 120, 7};
    Batch batch;
    for (size_t i = 0; i < sizes.size(); ++i) batch.add(packet(i, sizes[i]));
    ASSERT_EQ(batch.write(writer_), static_cast<NLint>(sizes.size()));
    // A single write after the batch keeps its place behind it.
    ASSERT_EQ(nlWrite(writer_, "tail", 4), 4);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0) continue;  // an empty packet reads as "nothing yet"
        EXPECT_EQ(readPacket(), packet(i, sizes[i])) << "packet " << i;
    }
    EXPECT_EQ(readPacket(), "tail");
}

TEST_F(NlPacketsTest, APeerThatDoesNotReadGetsWhatWasTakenWholeAndInOrder) {
    // Far more than the kernel's buffers and the layer's 4 MiB of held-back bytes.
    Batch batch;
    const size_t count = 600;
    for (size_t i = 0; i < count; ++i) batch.add(packet(i, nl::kMaxPacketSize - i));
    NLint taken = batch.write(writer_);
    ASSERT_GT(taken, 0);
    ASSERT_LT(taken, static_cast<NLint>(count));
    // The taken packets are the first ones: each arrives whole, straddling the
    // reader's receives, and nothing of the dropped ones follows.
    for (NLint i = 0; i < taken; ++i) {
        std::string got = readPacket();
        ASSERT_TRUE(got == packet(static_cast<size_t>(i), nl::kMaxPacketSize - i))
            << "packet " << i << " of " << taken << ": " << got.size() << " bytes of '"
            << got.substr(0, 1) << "'";
    }
    ASSERT_EQ(nlWrite(writer_, "after", 5), 5);
    EXPECT_EQ(readPacket(), "after");
}

TEST_F(NlPacketsTest, RefusedBatchesAndABrokenConnection) {
    NLint tooLarge = static_cast<NLint>(nl::kMaxPacketSize) + 1;
    std::string bytes(static_cast<size_t>(tooLarge), 'x');
    EXPECT_EQ(nlWritePackets(writer_, bytes.data(), &tooLarge, 1), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_BUFFER_SIZE);
    NLsocket stream = nlOpen(0, NL_TCP);
    NLint one = 1;
    EXPECT_EQ(nlWritePackets(stream, bytes.data(), &one, 1), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_TYPE);

    nlClose(reader_);
    Batch batch;
    batch.add(packet(0, 100));
    NLint result = 0;
    for (int i = 0; i < 1000 && result != NL_INVALID; ++i) {
        result = batch.write(writer_);
        pause();
    }
    EXPECT_EQ(result, NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_SOCK_DISCONNECT);
}

}  // namespace
}  // namespace korvane
