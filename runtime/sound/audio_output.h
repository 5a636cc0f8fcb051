// The sound output: while it exists the mixer is open (44100 Hz, signed 16-bit,
// stereo, 256-frame buffer, eight channels).
#pragma once

#include <cstdint>

namespace korvane {

class AudioOutput {
  public:
    // Opens the mixer; on failure stays quiet and the sound commands find it closed.
    AudioOutput();
    // Closes the mixer if this object opened it.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool isOpen() const { return open_; }

    static constexpr int kFrequency = 44100;
    static constexpr uint16_t kFormat = 0x8010;  // signed 16-bit little-endian
    static constexpr int kChannels = 2;
    static constexpr int kBufferFrames = 256;
    static constexpr int kMixerChannels = 8;
    static constexpr int kFullVolume = 128;
    static constexpr int kStartMusicVolume = 64;

  private:
    int32_t reserved_ = 0;
    bool open_ = false;
};

// True while the mixer is open (by any AudioOutput).
bool mixerIsOpen();

// Start-up: creates the runtime's audio output, opening the mixer.
void createAudioOutput();
// Shut-down: destroys it, closing the mixer; safe to call again.
void destroyAudioOutput();

}  // namespace korvane
