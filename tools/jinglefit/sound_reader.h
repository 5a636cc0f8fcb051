// Reading a sound file of any format the sound file library knows (WAV of any kind,
// FLAC, Ogg Vorbis, Opus, AIFF, MP3 and more) as stereo floating-point frames, a block
// at a time.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/jinglefit/stereo_downmix.h"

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
    // sides; more than two channels are brought down to two (stereo_downmix.h). A
    // sample that is not a number (NaN or infinite) is taken as silence, so that it
    // neither spreads through the resampler nor sets the normalisation's peak.
    void read(std::vector<float>& stereo, size_t frames);
    // False, with a sentence in error, when reading stopped on a fault.
    bool readWell(std::string& error) const;
    // The samples read so far that were not numbers.
    long nonNumbers() const { return nonNumbers_; }
    // Seconds of sound the file's header promises beyond what it holds (a WAV cut
    // short); 0 when it holds all it promises. What it holds is converted.
    double missingSeconds() const;
    // For more than two channels: the layout taken, how they were brought down to two.
    const StereoDownmix& downmix() const { return downmix_; }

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
    bool floatingPoint_ = false;  // the file's samples are floating point
    std::int64_t fileFrames_ = -1;
    std::int64_t framesRead_ = 0;
    std::int64_t promisedFrames_ = -1;  // as the header of a cut-short WAV says; else -1
    long nonNumbers_ = 0;
    StereoDownmix downmix_;
    std::vector<float> block_;  // frames as the file holds them
};

}  // namespace jinglefit
