/*
 * Runs programs as child processes and gathers what they print, either in one go or as a
 * conversation over pipes. Both ways fork, join the child's standard output and error in one pipe
 * and enter execChild, which applies folder and environment and then starts the program, through
 * the emulator where needed. collectUntilEnd is their common finish: it reads up to the end of
 * output or the deadline, then reaps the child and records status or signal. Between calls a
 * RunningProcess keeps the pid, its two pipe ends and the text not yet handed out. The other
 * helpers prepare folders, programs and a headless environment.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace korvane::testing {

namespace {

// The ELF machine a program file is built for (0 when it is not an ELF file).
unsigned elfMachine(const std::string& path) {
    // Twenty bytes are just enough: the machine number is the two bytes at 18 and 19. A shorter
    // file counts as no ELF file.
    unsigned char header[20] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = ::read(fd, header, sizeof header);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header,
                                                                "\x7f"
                                                                "ELF",
                                                                4) != 0)
        return 0;
    // e_machine, in the byte order the file names (EI_DATA: 1 little-, 2 big-endian).
    return header[5] == 2 ? (header[18] << 8 | header[19]) : (header[19] << 8 | header[18]);
}

// Under user-mode emulation a program can only exec programs of the machine the
// emulator runs on: one built for the test's own machine goes through the emulator.
bool needsEmulator(const std::string& program) {
    static const unsigned ownMachine = elfMachine("/proc/self/exe");
    // The test for 0 matters because files that are not ELF also give 0, and two unknowns would
    // otherwise count as the same machine.
    return !testEmulator().empty() && ownMachine != 0 && elfMachine(program) == ownMachine;
}

// In the forked child: the folder and environment of options, then program.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& arguments,
                            const ProcessOptions& options) {
    // Status 127 means the program never started, as in a shell. _exit is used so that the child
    // neither runs the exit handlers nor flushes the output buffers it copied from the test.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
        ::_exit(127);
    }
    // Removal comes first, so a name given in both lists ends up set.
    for (const auto& name : options.unsetEnv) ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.setEnv) ::setenv(name.c_str(), value.c_str(), 1);
    // Worked out after the change of folder, so a relative program path is looked up in the new
    // folder, both here and by execv, which does not search PATH.
    std::vector<std::string> words = programCommand(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not be changed or extended from here
    // until execv.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Appends what the program prints on output until it closes it (killed after seconds),
// then reaps the program into result.
void collectUntilEnd(pid_t pid, int output, int seconds, ProcessResult& result) {
    // One deadline for the whole run: a program that keeps printing does not extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            // Leaves only the loop; the killed child is still reaped below and shows up with
            // SIGKILL as its signal.
            break;
        }
        pollfd p{output, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the time left decides
        // whether to go on.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = ::read(output, buffer, sizeof buffer);
        // A read of 0 means that every process holding the write end has closed it, including
        // children the program may have left behind.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the field that applies is set; the other keeps its initial value.
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

const std::vector<std::string>& testEmulator() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> split;
        std::string all = KORVANE_TEST_EMULATOR;
        // Splits at newlines: "a", newline, "b" has size 3, gives "a" at 0 and "b" at 2, and stops
        // when at reaches 4. An empty setting gives no words at all instead of one empty word,
        // which is how callers see that there is no emulator.
        for (size_t at = 0; !all.empty() && at <= all.size();) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            split.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return split;
    }();
    return words;
}

std::vector<std::string> programCommand(const std::string& program) {
    std::vector<std::string> words;
    // Copies the emulator's words, so adding the program does not alter the shared list.
    if (needsEmulator(program)) words = testEmulator();
    words.push_back(program);
    return words;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    ProcessResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        execChild(program, arguments, options);
    }
    ::close(pipeFds[1]);

    // The parent's own write end has to be closed before this, or the read would never see the end
    // of output.
    collectUntilEnd(pid, pipeFds[0], options.timeoutSeconds, result);
    ::close(pipeFds[0]);
    return result;
}

std::string makeTempFolder(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("korvane-" + tag + "-XXXXXX"));
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer with a
    // closing zero. On failure the caller gets an empty string.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return std::string();
    return std::string(buffer.data());
}

// Errors are swallowed, so clearing up a folder that is already gone does not fail a test.
void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void installProgram(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Sets read, write and execute for the owner and nothing for others, whatever the source file
    // had, so the copy can be started.
    fs::permissions(to, fs::perms::owner_all);
}

// Dummy drivers let a program run without screen or sound card, and GP2X_ROOT moves the console's
// system folders into the given folder.
std::map<std::string, std::string> headlessEnv(const std::string& folder) {
    return {
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"GP2X_ROOT", folder + "/gp2x"},
    };
}

RunningProcess::RunningProcess(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const ProcessOptions& options) {
    int in[2], out[2];
    // Close-on-exec shuts the original pipe ends when the program starts, while the copies made by
    // dup2 stay open as 0, 1 and 2. It also keeps children started later from inheriting this
    // child's input, which would stay open after finish closes it.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        execChild(program, arguments, options);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

// A child that was not finished is killed and reaped here, so no test leaves one running. The
// check on pid_ is essential: finish sets it to -1, and kill with -1 would signal every process it
// may reach.
RunningProcess::~RunningProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

void RunningProcess::sendLine(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text, so the rest is offered again until all is written. A
    // write error ends the loop without a report.
    while (input_ >= 0 && done < text.size()) {
        ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

// Returns the next line without its newline. An empty string may be a real empty line; timedOut_
// tells the difference, and it is set when the output has ended as well as when time runs out.
std::string RunningProcess::readLine(int seconds) {
    timedOut_ = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Looks at the stored text before the clock, so a line that has already arrived is
        // returned even with 0 seconds. One read may bring several lines, and the surplus waits in
        // buffered_ for the next call.
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{output_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            timedOut_ = true;
            return std::string();
        }
        char buffer[4096];
        ssize_t n = ::read(output_, buffer, sizeof buffer);
        // The beginning of an unfinished last line stays in buffered_, where finish can still pick
        // it up.
        if (n <= 0) {
            timedOut_ = true;
            return std::string();
        }
        buffered_.append(buffer, static_cast<size_t>(n));
    }
}

// Lines that do not match are dropped for good, so ask for lines in the order the program prints
// them.
std::string RunningProcess::readLineStartingWith(const std::string& prefix, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        std::string line = readLine(static_cast<int>(left > 0 ? left : 0));
        if (timedOut_) return std::string();
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
}

void RunningProcess::kill(int signal) {
    // Does nothing once finish has reset pid_. The "::" picks the system call, which this method's
    // own name would hide.
    if (pid_ > 0) ::kill(pid_, signal);
}

ProcessResult RunningProcess::finish(int seconds) {
    ProcessResult result;
    // Closing the input gives a program that reads to the end of its input the sign to stop.
    // Output that was read but not handed out goes first in the result, followed by what is still
    // to come.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    result.output = buffered_;
    buffered_.clear();
    collectUntilEnd(pid_, output_, seconds, result);
    // The child has been reaped and its number may be reused, so the destructor must not signal
    // it. output_ stays open until then.
    pid_ = -1;
    return result;
}

}  // namespace korvane::testing
