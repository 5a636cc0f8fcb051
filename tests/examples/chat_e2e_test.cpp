// The chat example as two programs on this machine: one hosts on a free port, the
// other joins once the host says it is up. The guest says "How are you?" half a
// second after its start, the host "Hello!" four seconds after its own; each then
// shows the whole conversation, in the same order, with the sender's names. The
// snapshots come a second or more after the last message was sent.
#include <gtest/gtest.h>

#include <string>

#include "tests/examples/example_run.h"
#include "tests/support/loopback.h"

namespace korvane {
namespace {

using testing::ExampleRun;
using testing::RunningProcess;

TEST(ChatExample, HostAndGuestEachShowTheOthersMessage) {
    ExampleRun host("chat-host"), guest("chat-guest");
    ASSERT_FALSE(host.folder().empty());
    ASSERT_FALSE(guest.folder().empty());
    const std::string port = std::to_string(testing::freePort());
    const std::string hostScript = "240 A\n241 -\n300 snap " + host.shot("host") + "\n320 START\n";
    const std::string guestScript = "30 B\n31 -\n300 snap " + guest.shot("guest") + "\n330 START\n";

    RunningProcess hosting(EXAMPLE_PROGRAM, {"host", port},
                           host.options(EXAMPLE_PROGRAM, hostScript));
    ASSERT_TRUE(hosting.started());
    ASSERT_EQ(hosting.readLineStartingWith("chat: ", 30), "chat: hosting as player 101");
    RunningProcess joining(EXAMPLE_PROGRAM, {"join", port},
                           guest.options(EXAMPLE_PROGRAM, guestScript));
    ASSERT_TRUE(joining.started());
    // The guest's hidden player for its questions to the host is registered first.
    EXPECT_EQ(joining.readLineStartingWith("chat: ", 30), "chat: joined as player 103");

    const auto guestResult = joining.finish(60);
    const auto hostResult = hosting.finish(60);
    EXPECT_EQ(guestResult.exitStatus, 0) << guestResult.output;
    EXPECT_EQ(hostResult.exitStatus, 0) << hostResult.output;
    testing::expectReferenceShots(host, EXAMPLE_REFERENCE, {"host"});
    testing::expectReferenceShots(guest, EXAMPLE_REFERENCE, {"guest"});
}

}  // namespace
}  // namespace korvane
