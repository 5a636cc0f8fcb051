// Reading a sound file of any format the sound file library knows (WAV of any kind,
// FLAC, Ogg Vorbis, Opus, AIFF, MP3 and more) as stereo floating-point frames, a block
// at a time.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jinglefit {

class SoundReader {
  public:
    // False, with a sentence in error, when the file cannot be read as sound.
    bool open(const std::string& path, std::string& error);
    // Moves to startSeconds into the sound; false, with a sentence in error, when the
    // sound is shorter.
    bool skipTo(double startSeconds, std::string& error);
    // The next frames, at most `frames` of them, as interleaved left and right samples
    // in stereo (resized to what was read; empty at the end). Mono is heard on both
    // sides; more than two channels are mixed down to both sides alike.
    void read(std::vector<float>& stereo, size_t frames);
    // False, with a sentence in error, when reading stopped on a fault.
    bool readWell(std::string& error) const;

    const std::string& formatName() const { return formatName_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The sound's length as the file says, -1 when it does not say.
    std::int64_t fileFrames() const { return fileFrames_; }

  private:
    struct Closer {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    std::unique_ptr<SNDFILE, Closer> file_;
    std::string path_;
    std::string formatName_;
    int rate_ = 0;
    int channels_ = 0;
    bool seekable_ = false;
    std::int64_t fileFrames_ = -1;
    std::int64_t framesRead_ = 0;
    std::vector<float> block_;  // frames as the file holds them
};

}  // namespace jinglefit
