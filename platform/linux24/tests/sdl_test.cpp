// SDL 1.2 built for the console (scripts/console-libraries) on the system layer, under
// qemu-arm: its audio thread feeding the disk driver, its threads, locks, conditions and
// timers, and the dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// State of the audio callback. The audio thread changes it while the device runs, so the test
// takes SDL's audio lock to read it during that time.
struct Tone {
    int16_t next = 0;
    int calls = 0;
};

// length is in bytes and a sample has two: a buffer of 512 mono samples arrives as 1024. next
// carries on from one call to the next, so a lost or repeated buffer shows as a break in the
// count; past 32767 it wraps to -32768.
void fill(void* user, Uint8* stream, int length) {
    auto* tone = static_cast<Tone*>(user);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < length / 2; ++i) samples[i] = tone->next++;
    ++tone->calls;
}

// The disk driver writes what the audio thread mixed: after the silence it plays while
// paused, the file holds the callback's counting samples, in order, from the first.
TEST(Linux24Sdl, AudioThreadFeedsTheDiskDriver) {
    char name[] = "/tmp/linux24-sdlaudioXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", name, 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER), 0) << SDL_GetError();
    Tone tone;
    SDL_AudioSpec wanted = {}, got = {};
    wanted.freq = 22050;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = fill;
    wanted.userdata = &tone;
    ASSERT_EQ(SDL_OpenAudio(&wanted, &got), 0) << SDL_GetError();
    EXPECT_EQ(got.format, AUDIO_S16LSB);
    // The device opens paused and writes silence; this starts the callback.
    SDL_PauseAudio(0);
    SDL_Delay(300);
    // Holding the lock keeps the callback from running while the count is read.
    SDL_LockAudio();
    int calls = tone.calls;
    SDL_UnlockAudio();
    // Ends the audio thread, so the callback no longer uses tone and the file is complete before
    // it is read.
    SDL_CloseAudio();
    SDL_Quit();
    EXPECT_GE(calls, 3);

    FILE* f = fopen(name, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> written(64 * 1024);
    size_t count = fread(written.data(), 2, written.size(), f);
    fclose(f);
    remove(name);
    // Silence is zeros too, so the search looks for the 1: in 0 0 0 0 1 2 it stops at index 3. If
    // no 1 is found, at most one sample is left and the length check below fails.
    size_t first = 0;  // the callback's first sample (0) comes just before its 1
    while (first + 1 < count && written[first + 1] != 1) ++first;
    ASSERT_GE(count - first, 3u * 512u) << "too few samples after " << first;
    for (size_t i = 0; i < first; ++i) ASSERT_EQ(written[i], 0) << i;
    // The cast wraps the expected value in the same way as the callback's counter.
    for (size_t i = first; i < count; ++i)
        ASSERT_EQ(written[i], static_cast<int16_t>(i - first)) << i;
}

// value is guarded by lock, and ready is signalled after it changes. The structure lives on the
// test's stack, so the thread has to be joined before the test returns.
struct Shared {
    SDL_mutex* lock;
    SDL_cond* ready;
    int value = 0;
};

int produce(void* arg) {
    auto* s = static_cast<Shared*>(arg);
    // Gives the test time to reach its wait, so the wakeup really comes through the condition.
    SDL_Delay(50);
    SDL_mutexP(s->lock);
    s->value = 42;
    SDL_CondSignal(s->ready);
    SDL_mutexV(s->lock);
    return 7;
}

TEST(Linux24Sdl, ThreadsConditionsAndTimers) {
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    Shared s;
    s.lock = SDL_CreateMutex();
    s.ready = SDL_CreateCond();
    Uint32 start = SDL_GetTicks();
    // The lock is taken before the thread starts, so the signal cannot slip in between the test of
    // value and the wait. The wait releases the lock while it sleeps and holds it again on return;
    // the loop repeats the test because a wait may also end without a signal.
    SDL_mutexP(s.lock);
    SDL_Thread* t = SDL_CreateThread(produce, &s);
    ASSERT_NE(t, nullptr) << SDL_GetError();
    while (s.value == 0) ASSERT_EQ(SDL_CondWaitTimeout(s.ready, s.lock, 5000), 0);
    SDL_mutexV(s.lock);
    int status = 0;
    SDL_WaitThread(t, &status);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(s.value, 42);
    EXPECT_GE(SDL_GetTicks() - start, 50u);

    // The producer is gone and nothing signals any more, so the wait has to end by its 60 ms
    // timeout. The lock must be held for this call as well.
    SDL_mutexP(s.lock);
    EXPECT_EQ(SDL_CondWaitTimeout(s.ready, s.lock, 60), SDL_MUTEX_TIMEDOUT);
    SDL_mutexV(s.lock);
    Uint32 before = SDL_GetTicks();
    SDL_Delay(100);
    EXPECT_GE(SDL_GetTicks() - before, 100u);
    SDL_DestroyCond(s.ready);
    SDL_DestroyMutex(s.lock);
    SDL_Quit();
}

TEST(Linux24Sdl, DummyVideoSurface) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface* screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->format->BytesPerPixel, 2);
    ASSERT_EQ(SDL_FillRect(screen, nullptr, 0), 0);
    // Covers columns 10 to 14 and rows 20 to 24.
    SDL_Rect r = {10, 20, 5, 5};
    Uint32 red = SDL_MapRGB(screen->format, 255, 0, 0);
    ASSERT_EQ(SDL_FillRect(screen, &r, red), 0);
    auto* pixels = static_cast<Uint16*>(screen->pixels);
    // pitch is the length of a row in bytes and a pixel has two, hence the division: with a pitch
    // of 640, row 22 and column 12 give index 7052. Using pitch and not the width keeps this right
    // if rows are padded.
    EXPECT_EQ(pixels[22 * screen->pitch / 2 + 12], 0xf800);  // RGB 5:6:5
    EXPECT_EQ(pixels[22 * screen->pitch / 2 + 15], 0);       // just right of the rectangle
    EXPECT_EQ(pixels[0], 0);
    SDL_Quit();
}

}  // namespace
