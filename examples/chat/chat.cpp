// Chat: two programs talk through a network session. "chat.gpe host [PORT]" hosts one,
// "chat.gpe join [PORT] [ADDRESS]" joins it (on this machine when no address is given);
// started without arguments, the program asks: A hosts, B joins, both on port 26000.
// Each program adds one player. A, B, X and Y send a phrase to every player through
// the host, so both programs show the whole conversation in the same order, each line
// with its sender's name. Start ends the program.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvane.h"

namespace korvane {
namespace {

struct Phrase {
    double key;
    const char* button;
    const char* text;
};
const Phrase kPhrases[4] = {{Key::A, "A", "Hello!"},
                            {Key::B, "B", "How are you?"},
                            {Key::X, "X", "Fine, thanks."},
                            {Key::Y, "Y", "Good game!"}};
constexpr size_t kLogLines = 12;

struct Chat {
    bool hosting = false;
    RString me;                                // our player's id
    std::map<std::string, std::string> names;  // player id -> name, asked once each
    std::vector<std::string> log;              // the latest lines, oldest first
};

// The command line is the program's path and its arguments joined by spaces: the
// words from "host" or "join" on (role, port, address), none when neither is there.
std::vector<std::string> arguments() {
    std::istringstream words(COMMANDLINE().c_text());
    std::vector<std::string> list;
    for (std::string word; words >> word;)
        if (!list.empty() || word == "host" || word == "join") list.push_back(word);
    return list;
}

// Without arguments: A hosts, B joins. Gives "host" or "join".
std::string askRole() {
    for (;;) {
        FILLRECT(0, 0, 319, 239, rgb(20, 36, 40));
        DRAWTEXT("Chat", 144, 60);
        DRAWTEXT("A: host a session", 88, 100);
        DRAWTEXT("B: join one on this machine", 48, 116);
        DRAWTEXT("Start: end", 120, 160);
        PRESENTFRAME();
        if (KEYSTATE(Key::A) != 0) return "host";
        if (KEYSTATE(Key::B) != 0) return "join";
        if (KEYSTATE(Key::Start) != 0) QUITPROGRAM();
    }
}

// Shows why the session did not start until Start is pressed.
[[noreturn]] void fail(const std::string& why) {
    PRINTCONSOLE(RString("chat: ") + why.c_str() + "\n");
    while (KEYSTATE(Key::Start) == 0) {
        FILLRECT(0, 0, 319, 239, rgb(60, 20, 20));
        DRAWTEXT(why.c_str(), 8, 100);
        DRAWTEXT("Start: end", 120, 160);
        PRESENTFRAME();
    }
    QUITPROGRAM();
}

// Hosts or joins, then adds our player; the host's own player goes through the host
// like everyone else's.
Chat connect() {
    const std::vector<std::string> args = arguments();
    Chat chat;
    chat.hosting = (args.empty() ? askRole() : args[0]) == "host";
    const RString port = args.size() > 1 ? args[1].c_str() : "0";  // 0: port 26000
    const RString address = args.size() > 2 ? args[2].c_str() : "";
    if (chat.hosting ? SESSIONHOST(port) == 0 : SESSIONJOIN(address, port) == 0)
        fail(chat.hosting ? "Cannot host a session" : "No session to join");
    chat.me = SESSIONADDPLAYER(chat.hosting ? "Host" : "Guest");
    if (chat.me == "-1") fail("The host did not answer");
    PRINTCONSOLE(RString("chat: ") + (chat.hosting ? "hosting" : "joined") + " as player " +
                 chat.me + "\n");
    return chat;
}

// A sender's name, asked from the host (a wait for its answer) the first time the id
// is seen.
std::string nameOf(Chat& chat, const RString& id) {
    auto known = chat.names.find(id.c_text());
    if (known != chat.names.end()) return known->second;
    const RString name = SESSIONPLAYERNAME(id);
    if (name == "NO_DATA") return std::string("player ") + id.c_text();  // asked again later
    return chat.names[id.c_text()] = name.c_text();
}

// Takes every message waiting for our player into the log.
void receive(Chat& chat) {
    for (RString text = SESSIONRECEIVE(chat.me); TEXTLENGTH(text) > 0;
         text = SESSIONRECEIVE(chat.me)) {
        chat.log.push_back(nameOf(chat, SESSIONSENDER()) + ": " + text.c_text());
        if (chat.log.size() > kLogLines) chat.log.erase(chat.log.begin());
    }
}

// Target "0" is every player, ourselves included: our own line comes back through
// the host in its place in the conversation.
void sendPressed(const Chat& chat, bool (&held)[4]) {
    for (int i = 0; i < 4; ++i) {
        const bool down = KEYSTATE(kPhrases[i].key) != 0;
        if (down && !held[i]) SESSIONSEND(chat.me, "0", kPhrases[i].text);
        held[i] = down;
    }
}

void draw(const Chat& chat) {
    FILLRECT(0, 0, 319, 239, rgb(20, 36, 40));
    DRAWTEXT(RString(chat.hosting ? "Hosting" : "Joined") + " - you are " +
                 (chat.hosting ? "Host" : "Guest") + " (player " + chat.me + ")",
             8, 8);
    FILLRECT(4, 24, 315, 24 + 12 * kLogLines + 7, rgb(8, 16, 20));
    for (size_t i = 0; i < chat.log.size(); ++i) DRAWTEXT(chat.log[i].c_str(), 10, 28 + 12.0 * i);
    for (int i = 0; i < 4; ++i)
        DRAWTEXT(RString(kPhrases[i].button) + ": " + kPhrases[i].text, 8 + 160 * (i % 2),
                 192 + 12 * (i / 2));
    DRAWTEXT("Start: end", 8, 224);
}

}  // namespace

void applicationMain() {
    Chat chat = connect();
    bool held[4];  // a button still down from the question sends nothing
    for (int i = 0; i < 4; ++i) held[i] = KEYSTATE(kPhrases[i].key) != 0;
    while (KEYSTATE(Key::Start) == 0) {
        sendPressed(chat, held);
        receive(chat);
        draw(chat);
        PRESENTFRAME();
    }
}

}  // namespace korvane
