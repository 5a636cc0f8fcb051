// Playing the selected file, the volume, and installing it as the start-up sound.
#include <cstdio>

#include "app/install_report.h"
#include "app/wakejingle.h"
#include "runtime/files/channels.h"
#include "runtime/files/resources.h"
#include "runtime/files/shell.h"
#include "runtime/files/startup_partition.h"
#include "runtime/program/spine.h"
#include "runtime/sound/sound_commands.h"

namespace wakejingle {

namespace {

constexpr double kSampleSlot = 0;
constexpr double kVolumeStep = 0.01;
// The shell's status for a dd that ended with status 1, as the console's dd does
// when the partition is too small for the file.
constexpr double kTooLargeStatus = 256;
// The status shown when the install is refused because the console's own start-up
// sound could not be kept: as a command ending with status 2, which dd never gives.
constexpr double kNotKeptStatus = 512;
// The console's own start-up sound, kept in the program's folder before the first
// install replaces it, so that it can be installed back like any file.
constexpr const char* kOriginalSound = "startup-original.wav";

// True when the partition's sound is kept (now or earlier) or there is none to keep;
// the terminal says where a sound was just kept.
bool keepOriginalStartupSound() {
    const RString folder = korvane::programFolder();
    if (folder.length() == 0) {
        std::printf("%s: the program's folder is unknown, so the start-up sound cannot be kept\n",
                    kOriginalSound);
        return false;
    }
    const RString kept = folder + "/" + kOriginalSound;
    const double saved = korvane::SAVESTARTUPSOUND(kept);
    if (saved > 0)
        std::printf(
            "%s: the console's own start-up sound was kept as %s; install it to have it "
            "back\n",
            kOriginalSound, kept.c_text());
    return saved >= 0;
}

}  // namespace

void playSelected() {
    State& s = state();
    if (!selectedIsFile()) return;
    korvane::LOADSAMPLE(s.entries(s.selected), kSampleSlot, 1);
    korvane::PLAYSAMPLE(kSampleSlot, 0, s.volume);
}

void volumeUp() {
    State& s = state();
    s.volume += kVolumeStep;
    if (s.volume > 1) s.volume = 1;
}

void volumeDown() {
    State& s = state();
    s.volume -= kVolumeStep;
    if (s.volume < 0) s.volume = 0;
}

RString shellWord(const RString& text) {
    // Inside single quotes the shell interprets nothing; a quote itself is
    // closed, written escaped and reopened.
    RString word = "'";
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\'') {
            word += "'\\''";
        } else {
            const char one[2] = {text[i], 0};
            word += one;
        }
    }
    word += "'";
    return word;
}

RString installCommand(const RString& fileName, const RString& partition) {
    // Each operand is a single quoted word starting with its keyword, so no name
    // can become an option, a second operand or a shell construct.
    return "dd " + shellWord("if=" + fileName) + " " + shellWord("of=" + partition);
}

void installSelected() {
    State& s = state();
    // Only a regular file is copied: dd would wait for ever on a pipe's writer.
    if (!selectedIsFile() || s.fileCount == 0 || !korvane::isRegularFile(s.entries(s.selected)))
        return;
    const RString& name = s.entries(s.selected);
    const double size = korvane::FILESIZE(name);
    if (size > korvane::STARTUPPARTITIONSIZE()) {
        // dd would write the first part and then fail, leaving a cut-off start-up
        // sound whose header still claims the whole length: the partition is left
        // as it is, with the status that failed copy would have given.
        s.shellStatus = kTooLargeStatus;
        reportTooLarge(name, size, korvane::STARTUPPARTITIONSIZE());
    } else if (!keepOriginalStartupSound()) {
        // Installing now would lose the console's own sound for good.
        s.shellStatus = kNotKeptStatus;
        reportOriginalNotKept(name, kOriginalSound);
    } else {
        RString command = installCommand(name, korvane::STARTUPPARTITION());
        korvane::RUNSHELL(command, 1, s.shellStatus);
        reportInstall(name, s.shellStatus);
    }
    showMessage("Execute", "WAV file copied-" + korvane::numberToText(s.shellStatus),
                "Press B to continue", kMessageColour);
}

}  // namespace wakejingle
