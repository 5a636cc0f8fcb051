// Sound: two samples recorded at different rates, a volume for them, and music.
// A plays the low jingle (8000 Hz, 8-bit), B the bell (22050 Hz, 16-bit): each plays
// at its own rate, so at its own pitch and length. Up and down set the samples'
// volume, X starts and stops the music (a stereo WAV file), L and R set its volume,
// Start ends the program. The samples come from the program's resource container;
// PLAYMUSIC reads a plain file beside the program only. Samples play centred on the
// console (PLAYSAMPLE's pan has no effect there): stereo comes from a stereo file.
// Everything on the screen follows the frame count, so a scripted run always shows
// the same frames.
#include <algorithm>

#include "korvane.h"

namespace korvane {
namespace {

constexpr int kLowSlot = 1, kBellSlot = 2;  // sample slots
constexpr int kFlashFrames = 20;            // a pad stays lit this long after a press

struct Mixer {
    int volume = 10;       // samples, in tenths
    int musicVolume = 10;  // music, in tenths
    bool music = false;
    int lowFlash = 0, bellFlash = 0;  // frames a pad stays lit
};

void loadSounds() {
    USERESOURCES("sound.sbx", "");
    LOADSAMPLE("low.wav", kLowSlot, 1);
    LOADSAMPLE("bell.wav", kBellSlot, 1);
}

// PLAYSAMPLE gives a handle (mixer channel + 256 x slot), or -1 when nothing played.
void play(int slot, const Mixer& m) {
    const double handle = PLAYSAMPLE(slot, 0, m.volume / 10.0);
    PRINTCONSOLE(RString("sound: slot ") + slot + " handle " + handle + "\n");
}

void toggleMusic(Mixer& m) {
    m.music = !m.music;
    if (!m.music) {
        HALTMUSIC();
        return;
    }
    PLAYMUSIC("music.wav");  // starts at full volume; ours may be lower
    SETMUSICVOLUME(m.musicVolume / 10.0);
}

// True on the frame a button goes down.
bool pressed(double code, bool& wasDown) {
    const bool down = KEYSTATE(code) != 0;
    const bool result = down && !wasDown;
    wasDown = down;
    return result;
}

void handleButtons(Mixer& m, bool (&held)[8]) {
    if (pressed(Key::A, held[0])) {
        play(kLowSlot, m);
        m.lowFlash = kFlashFrames;
    }
    if (pressed(Key::B, held[1])) {
        play(kBellSlot, m);
        m.bellFlash = kFlashFrames;
    }
    if (pressed(Key::Up, held[2])) m.volume = std::min(m.volume + 1, 10);
    if (pressed(Key::Down, held[3])) m.volume = std::max(m.volume - 1, 0);
    if (pressed(Key::X, held[4])) toggleMusic(m);
    const int musicVolume = m.musicVolume;
    if (pressed(Key::L, held[5])) m.musicVolume = std::max(m.musicVolume - 1, 0);
    if (pressed(Key::R, held[6])) m.musicVolume = std::min(m.musicVolume + 1, 10);
    if (musicVolume != m.musicVolume) SETMUSICVOLUME(m.musicVolume / 10.0);
}

// A lit or unlit pad with its button and name.
void drawPad(double x, const char* button, const char* name, bool lit) {
    FILLRECT(x, 40, x + 119, 109, lit ? rgb(250, 200, 60) : rgb(70, 76, 100));
    FILLRECT(x + 4, 44, x + 115, 105, lit ? rgb(220, 130, 30) : rgb(50, 56, 80));
    DRAWTEXT(button, x + 56, 60);
    DRAWTEXT(name, x + 60 - 4 * static_cast<double>(TEXTLENGTH(name)), 84);
}

// A bar of ten steps with its label.
void drawBar(double y, const char* label, int tenths) {
    DRAWTEXT(label, 16, y);
    for (int step = 0; step < 10; ++step) {
        const double x = 144 + step * 16;
        FILLRECT(x, y - 2, x + 12, y + 9, step < tenths ? rgb(90, 220, 120) : rgb(50, 56, 80));
    }
}

void draw(const Mixer& m) {
    FILLRECT(0, 0, 319, 239, rgb(28, 30, 44));
    DRAWTEXT("Sound", 140, 12);
    drawPad(30, "A", "8000 Hz", m.lowFlash > 0);
    drawPad(170, "B", "22050 Hz", m.bellFlash > 0);
    drawBar(132, "Up/Down: volume", m.volume);
    drawBar(156, "L/R: music vol", m.musicVolume);
    DRAWTEXT(m.music ? "X: music on (looping)" : "X: music off", 16, 184);
    DRAWTEXT("Start: end", 16, 222);
}

}  // namespace

void applicationMain() {
    loadSounds();
    Mixer m;
    bool held[8] = {};
    while (KEYSTATE(Key::Start) == 0) {
        handleButtons(m, held);
        draw(m);
        PRESENTFRAME();
        m.lowFlash = std::max(m.lowFlash - 1, 0);
        m.bellFlash = std::max(m.bellFlash - 1, 0);
    }
}

}  // namespace korvane
