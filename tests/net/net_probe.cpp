// A program on the runtime whose application runs session commands read from its
// standard input, one a line, the command and its arguments separated by "|":
//   host|PORT  join|ADDRESS|PORT  add|NAME  addlong|BYTES  remove|ID
//   send|SENDER|TARGET|TEXT  sendlong|SENDER|TARGET|BYTES  receive|ID  sender
//   count  id|INDEX  name|ID  addresses  download|HOST|PATH|PORT|FILE  sleep|MS
// Each answer is printed as "= RESULT". At the end of its input the application
// returns and the program leaves through the end path.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/net/http_download.h"
#include "runtime/net/session_commands.h"
#include "runtime/program/spine.h"

namespace korvane {

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '|') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    out.resize(6);
    return out;
}

RString run(const std::vector<std::string>& f) {
    const std::string& c = f[0];
    if (c == "host") return SESSIONHOST(f[1].c_str());
    if (c == "join") return SESSIONJOIN(f[1].c_str(), f[2].c_str());
    if (c == "add") return SESSIONADDPLAYER(f[1].c_str());
    if (c == "addlong") return SESSIONADDPLAYER(std::string(std::stoul(f[1]), 'n').c_str());
    if (c == "remove") return SESSIONREMOVEPLAYER(f[1].c_str());
    if (c == "send") return SESSIONSEND(f[1].c_str(), f[2].c_str(), f[3].c_str());
    if (c == "sendlong") {
        return SESSIONSEND(f[1].c_str(), f[2].c_str(), std::string(std::stoul(f[3]), 't').c_str());
    }
    if (c == "receive") return SESSIONRECEIVE(f[1].c_str());
    if (c == "sender") return SESSIONSENDER();
    if (c == "count") return SESSIONPLAYERCOUNT();
    if (c == "id") return SESSIONPLAYERID(std::stod(f[1]));
    if (c == "name") return SESSIONPLAYERNAME(f[1].c_str());
    if (c == "addresses") return LOCALADDRESSES();
    if (c == "download") {
        return HTTPDOWNLOAD(f[1].c_str(), f[2].c_str(), std::stod(f[3]), f[4].c_str());
    }
    if (c == "sleep") {
        ::usleep(static_cast<useconds_t>(std::stoul(f[1]) * 1000));
        return "slept";
    }
    return "unknown command";
}

}  // namespace

void applicationMain() {
    std::puts("ready");
    std::fflush(stdout);
    char line[8192];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        RString result = run(fields(text));
        std::printf("= %s\n", result.c_text());
        std::fflush(stdout);
    }
}

}  // namespace korvane
