// jinglefit: tells whether the console will play sound files as meant at power-on,
// and makes a sound file of any kind into one that it will.
//
//   jinglefit check FILE...
//   jinglefit make [--normalise] [--start SECONDS] IN OUT.wav
//
// check exits with 0 only when every file is boot-ready; make exits with 0 when OUT
// was written, and leaves OUT as it was otherwise.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/file_replacement.h"
#include "runtime/files/signal_cleanup.h"
#include "tools/jinglefit/boot_jingle.h"
#include "tools/jinglefit/jingle_check.h"
#include "tools/jinglefit/sound_reader.h"
#include "tools/jinglefit/wording.h"

namespace {

using namespace jinglefit;

constexpr const char* kUsage =
    "usage: jinglefit check FILE...\n"
    "       jinglefit make [--normalise] [--start SECONDS] IN OUT.wav\n"
    "\n"
    "check  tells for each file whether the console plays it as meant at power-on,\n"
    "       and if not, why; exit status 0 only when every file is boot-ready.\n"
    "make   turns a sound file (WAV, FLAC, Ogg Vorbis, Opus, AIFF, MP3, ...) into a\n"
    "       boot-ready one: 16-bit stereo at 22,050 Hz, at most 2.76 s (a longer sound\n"
    "       is cut with a short fade-out), with the 2,048 bytes the console never plays\n"
    "       added as silence. Mono is put on both sides; more channels are brought\n"
    "       down to stereo by their layout (the centre and surrounds 3 dB down, LFE\n"
    "       left out).\n"
    "       --normalise      brings the loudest peak to 1 dB under full scale\n"
    "       --start SECONDS  starts that far into IN\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "jinglefit: %s\n", message.c_str());
    return 1;
}

int check(const std::vector<std::string>& files) {
    if (files.empty()) return usage();
    bool allReady = true;
    for (const std::string& file : files) {
        const Verdict verdict = checkFile(file);
        std::fputs(verdict.text.c_str(), stdout);
        allReady = allReady && verdict.ready;
    }
    return allReady ? 0 : 1;
}

struct MakeRequest {
    std::string in, out;
    FitOptions fit;
    double startSeconds = 0;
};

bool endsWithWav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

// What was read and what had to change, for the terminal.
void describe(const MakeRequest& request, const SoundReader& source, const BootJingle& jingle) {
    std::string line = request.in + ": " + source.formatName() + ", " +
                       boot::groupedNumber(static_cast<std::uint64_t>(source.rate())) + " Hz, " +
                       (source.channels() == 1   ? std::string("mono")
                        : source.channels() == 2 ? std::string("stereo")
                                                 : std::to_string(source.channels()) + " channels");
    if (source.fileFrames() > 0)
        line += ", " + secondsText(static_cast<double>(source.fileFrames()) / source.rate());
    std::printf("%s\n", line.c_str());
    if (source.rate() != static_cast<int>(boot::kPlayRate))
        std::printf("  resampled to %s Hz\n", boot::groupedNumber(boot::kPlayRate).c_str());
    if (source.channels() == 1) std::printf("  mono: the same sound on both sides\n");
    if (source.channels() > 2)
        std::printf("  %d channels, %s: brought down to stereo, %s\n", source.channels(),
                    source.downmix().layout.c_str(), source.downmix().how.c_str());
    if (jingle.cut) {
        std::printf("  too long: cut to %s with a %s fade-out (the console plays at most %s",
                    secondsText(kMostHeardSeconds).c_str(), secondsText(kFadeSeconds).c_str(),
                    secondsText(kMostHeardSeconds).c_str());
        std::printf(request.startSeconds > 0 ? ")\n" : "; --start picks another part)\n");
    }
    if (request.fit.normalise)
        std::printf("  normalised: peak at %.0f dB of full scale (gain %+.1f dB)\n",
                    kNormalisedPeakDb, jingle.gainDb);
    if (jingle.clipped > 0)
        std::printf(
            "  %ld samples were beyond full scale and are clipped (--normalise avoids it)\n",
            jingle.clipped);
}

// What in the source was wrong but did not stop it being converted, on the terminal's
// error stream so that it is seen even when the description is not.
void warn(const MakeRequest& request, const SoundReader& source) {
    if (source.missingSeconds() > 0)
        std::fprintf(stderr,
                     "jinglefit: warning: %s: its header promises %s more sound than the file "
                     "holds (cut short?): made from what it holds\n",
                     request.in.c_str(), secondsText(source.missingSeconds()).c_str());
    if (source.nonNumbers() > 0)
        std::fprintf(stderr,
                     "jinglefit: warning: %s: %ld samples are not numbers (NaN or infinite): "
                     "taken as silence\n",
                     request.in.c_str(), source.nonNumbers());
}

// Why a write failed, in words; a file size limit is named as such.
std::string writeFailure() {
    if (errno == EFBIG) return "it would be larger than the file size limit (ulimit -f) allows";
    return std::strerror(errno);
}

int make(const MakeRequest& request) {
    // Past a file size limit, a write fails as on a full disk, and the half-made
    // file goes, instead of the limit's signal ending the program on the spot.
    korvane::files::failWritesPastSizeLimit();
    SoundReader source;
    std::string error;
    if (!source.open(request.in, error) || !source.skipTo(request.startSeconds, error))
        return fail(error);
    // The output is made again from IN at will, so it is not waited onto the disk; it
    // still replaces OUT whole or not at all.
    using korvane::files::FileReplacement;
    FileReplacement replacement(request.out.c_str(), FileReplacement::Flush::Skip);
    if (!replacement.open())
        return fail("cannot write " + request.out + ": " + std::strerror(errno));
    // Ctrl-C or kill while it is being made leaves no half-made file behind.
    korvane::files::noteUnfinishedFile(replacement.temporaryPath().c_str());
    BootJingle jingle;
    if (!makeBootJingle(source, request.fit, replacement, jingle, error)) {
        // The reason first: errno says why a write failed, and the warnings may change it.
        const std::string why =
            replacement.failed()
                ? "writing " + request.out + " failed: " + writeFailure() + "; it is left as it was"
                : request.in + ": " + error;
        warn(request, source);
        return fail(why);
    }
    warn(request, source);
    // The bytes made are judged as check judges a file before they replace anything.
    const Verdict verdict = checkFile(replacement.temporaryPath(), request.out);
    if (!verdict.ready)
        return fail("made a file the console would not play as meant:\n" + verdict.text);
    const bool committed = replacement.commit();
    korvane::files::noteUnfinishedFile("");
    if (!committed)
        return fail("writing " + request.out + " failed: " + writeFailure() +
                    "; it is left as it was");
    describe(request, source, jingle);
    std::printf("%s", verdict.text.c_str());
    if (!endsWithWav(request.out))
        std::printf("note: Wakejingle lists only files whose names end in .wav\n");
    return 0;
}

bool parseSeconds(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != 0 || errno != 0 || !(v >= 0 && v < 1e7)) return false;
    out = v;
    return true;
}

int makeCommand(const std::vector<std::string>& args) {
    MakeRequest request;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--normalise" || arg == "--normalize") {
            request.fit.normalise = true;
        } else if (arg == "--start" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i].c_str(), request.startSeconds)) {
                std::fprintf(stderr, "jinglefit: --start takes seconds, not %s\n", args[i].c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "jinglefit: unknown option %s\n", arg.c_str());
            return usage();
        }
    }
    if (files.size() != 2) return usage();
    request.in = files[0];
    request.out = files[1];
    return make(request);
}

int run(const std::string& command, const std::vector<std::string>& args) {
    if (command == "check") return check(args);
    if (command == "make") return makeCommand(args);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "jinglefit: unknown command %s\n", command.c_str());
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const int status = run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    // What was said must have reached its reader: a verdict lost on a full disk is
    // no verdict.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "jinglefit: writing to standard output failed: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return status;
}
