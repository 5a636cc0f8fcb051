// Runs a real program for process-level tests and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace korvane::testing {

struct ProcessResult {
    std::string output;   // standard output and standard error, interleaved
    int exitStatus = -1;  // the exit status, or -1 when the process died of a signal
    int signal = 0;
};

struct ProcessOptions {
    std::string workingDirectory;               // empty: the test's own
    std::map<std::string, std::string> setEnv;  // added or replaced
    std::vector<std::string> unsetEnv;          // removed
    int timeoutSeconds = 60;                    // killed after this long
};

// The emulator that runs the tests' programs in a cross build (its command words,
// e.g. qemu-arm and its options), empty on the build machine. Programs built for the
// tests' own machine are started through it; the build machine's tools directly.
const std::vector<std::string>& testEmulator();

// The command words that start program: the emulator's first when the program is
// built for the tests' own machine under emulation, then the program. A wrapper that
// starts the program itself (env, timeout, setpriv) is given these words.
std::vector<std::string> programCommand(const std::string& program);

// Runs program with the arguments (after argument 0, the program itself), waits for it.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// A fresh empty folder under the system's temporary folder; removed by removeTree.
std::string makeTempFolder(const std::string& tag);
void removeTree(const std::string& path);

// Copies the program at from to to (making its folders), runnable by its owner:
// a program folder of the test's own, as on the console's card.
void installProgram(const std::string& from, const std::string& to);

// Headless settings for the virtual console: no window, no sound device,
// the device folder inside folder.
std::map<std::string, std::string> headlessEnv(const std::string& folder);

// A program running beside the test, driven line by line: its standard input is a
// pipe from the test, its standard output and standard error one pipe back.
class RunningProcess {
  public:
    RunningProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const ProcessOptions& options = {});
    ~RunningProcess();  // kills the program when it still runs
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void sendLine(const std::string& line);
    // The next whole line the program prints (without its line feed); empty with
    // timedOut() set when none comes within seconds.
    std::string readLine(int seconds = 10);
    // Reads lines until one starts with prefix; gives it, or empty on time-out.
    std::string readLineStartingWith(const std::string& prefix, int seconds = 10);
    bool timedOut() const { return timedOut_; }
    void kill(int signal);
    // Closes its input, waits for it to end (killed after seconds) and gives what it
    // printed from then on with its status.
    ProcessResult finish(int seconds = 30);
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    bool timedOut_ = false;
};

}  // namespace korvane::testing
