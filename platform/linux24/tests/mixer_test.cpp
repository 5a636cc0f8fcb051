// SDL_mixer 1.2 built for the console (WAV only) under qemu-arm: a sample mixed by the
// audio thread reaches the disk driver unchanged, music from a WAV file plays, and a
// format whose decoder is left out is refused with a message.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 16-bit mono WAV of the given samples.
std::vector<uint8_t> wav(const std::vector<int16_t>& samples, int rate) {
    // WAV numbers are little-endian, so both helpers write the low byte first whatever the
    // machine's order: 22050 (0x5622) goes out as 22 56 00 00.
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [](std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    std::vector<uint8_t> out;
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 of them
    // count. 4000 samples make 8000 bytes of data and a size of 8036.
    put32(out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per sample frame and bits per sample. They have to agree: one
    // channel of 16 bits is 2 bytes, and at 22050 Hz that is 44100 a second.
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, data);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    return out;
}

// Gives each test an open mixer whose output goes to a temporary file of its own. A test plays
// something, waits for it to end and then calls played(), which shuts the mixer down; to use the
// mixer after that it has to initialise SDL and open the audio again.
class Linux24Mixer : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/linux24-mixerXXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        output_ = name;
        // SDL picks its driver and the driver its file when the audio starts, so the environment
        // has to be set before SDL_Init and Mix_OpenAudio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", name, 1);
        setenv("SDL_DISKAUDIODELAY", "10", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // The rate, format and single channel are those that wav() is given in these tests, so no
        // conversion changes the samples on the way.
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 512), 0) << Mix_GetError();
    }
    // Also runs after played() has closed the mixer, and after a failed assertion, when it may
    // still be open.
    void TearDown() override {
        Mix_CloseAudio();
        SDL_Quit();
        remove(output_.c_str());
    }
    // What the disk driver wrote, from the first sample that is not silence.
    std::vector<int16_t> played() {
        // Closing ends the audio thread and the driver's file, so what was mixed is on disk before
        // it is read.
        Mix_CloseAudio();
        SDL_Quit();
        FILE* f = fopen(output_.c_str(), "rb");
        // Room for 262144 samples; anything beyond is not read. A file that cannot be opened gives
        // an empty result, which the callers' size checks catch.
        std::vector<int16_t> all(256 * 1024);
        size_t n = f ? fread(all.data(), 2, all.size(), f) : 0;
        if (f) fclose(f);
        all.resize(n);
        // The mixer plays silence until a sound starts, for a time that varies. Cutting the
        // leading zeros lines the result up with the input, provided the sound itself begins with
        // a nonzero sample.
        size_t first = 0;
        while (first < n && all[first] == 0) ++first;
        return {all.begin() + static_cast<long>(first), all.end()};
    }
    std::string output_;
};

TEST_F(Linux24Mixer, SampleReachesTheOutputUnchanged) {
    std::vector<int16_t> samples(4000);
    // Values run from 1 to 1 + 3999 * 7 = 27994: within 16 bits, never zero and all different, so
    // a lost, repeated or scaled sample is found.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(1 + static_cast<int>(i) * 7);
    std::vector<uint8_t> file = wav(samples, 22050);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromMem(file.data(), static_cast<int>(file.size())), 1);
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    // Channel -1 takes the first free one and 0 loops means play once. The result is the channel
    // number, so 0 is a success.
    ASSERT_GE(Mix_PlayChannel(-1, chunk, 0), 0) << Mix_GetError();
    for (int waited = 0; Mix_Playing(-1) && waited < 5000; waited += 10) SDL_Delay(10);
    EXPECT_EQ(Mix_Playing(-1), 0);
    // The channel counts as finished once its last samples are mixed, which can be before the
    // driver has written them.
    SDL_Delay(100);
    std::vector<int16_t> out = played();
    Mix_FreeChunk(chunk);
    // Silence may follow the sample until the mixer is closed, so the output can be longer than
    // the input.
    ASSERT_GE(out.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(out[i], samples[i]) << i;
}

TEST_F(Linux24Mixer, WavMusicPlaysAndOtherFormatsAreRefused) {
    std::vector<int16_t> samples(3000, 1000);
    std::vector<uint8_t> file = wav(samples, 22050);
    std::string music = output_ + ".wav";
    FILE* f = fopen(music.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    Mix_Music* m = Mix_LoadMUS(music.c_str());
    ASSERT_NE(m, nullptr) << Mix_GetError();
    ASSERT_EQ(Mix_PlayMusic(m, 0), 0) << Mix_GetError();
    for (int waited = 0; Mix_PlayingMusic() && waited < 5000; waited += 10) SDL_Delay(10);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // The music is freed while the mixer is still open, because played() closes it.
    Mix_FreeMusic(m);
    std::vector<int16_t> out = played();
    remove(music.c_str());
    ASSERT_GE(out.size(), samples.size());
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[samples.size() - 1], 1000);

    // An Ogg Vorbis file: no decoder in this build, and the mixer says so.
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0);
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 512), 0);
    std::string ogg = output_ + ".ogg";
    f = fopen(ogg.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The text starts with the four bytes that mark an Ogg page, so the file resembles the format
    // by its content as well as by its name.
    fputs("OggS, not really a stream", f);
    fclose(f);
    EXPECT_EQ(Mix_LoadMUS(ogg.c_str()), nullptr);
    EXPECT_NE(std::string(Mix_GetError()).find("Unrecognized music format"), std::string::npos)
        << Mix_GetError();
    remove(ogg.c_str());
}

}  // namespace
