// Start-up and shut-down: the runtime objects are created in one fixed order and
// released in another. Each subsystem's step is marked; a step whose subsystem is
// not part of this build is left out at its mark.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/seam/run_clock.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/files_lifecycle.h"
#include "runtime/files/resources.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_slots.h"
#include "runtime/graphics/text.h"
#include "runtime/graphics/video.h"
#include "runtime/input/input_device.h"
#include "runtime/net/net_session.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/sample_slot.h"
#include "runtime/sound/sound_commands.h"

namespace korvane {

namespace {

// The start-up seed: the engine clock's milliseconds modulo 2^32, so that every
// start draws different numbers.
uint32_t seedFromClock(double milliseconds) {
    double wrapped = std::fmod(std::floor(std::fabs(milliseconds)), 4294967296.0);
    return static_cast<uint32_t>(wrapped);
}

}  // namespace

int startRuntime(const char* commandLine, const char* programName) {
    (void)commandLine;
    RuntimeState& state = runtimeState();

    // Step 1: the end path runs at process exit. The display clean-up is registered
    // before it, so an exit from anywhere (status 42 of the MMU set-up, say) runs
    // the end path first: the engine frees its images while upper memory is still
    // open, and only then are the display and upper memory closed.
    registerDisplayCleanUpAtExit();
    registerEndPathAtExit();

    // Step 2: create the engine.
    state.engine = new OpenGLZazorade;
    // Step 3: start the video; on failure return at once.
    if (!state.engine->initVideo(state.screenWidth, state.screenHeight, state.frameRate)) return 0;

    // Step 4: the program name.
    state.programName = programName;

    // Step 5: create the input device.
    createInputDevice();
    // Step 6: create the audio output (opens the mixer).
    createAudioOutput();
    // Step 7: create the sample table.
    createSampleTable();
    // Step 8: the network session, idle.
    createNetSession();
    // Step 9: the 3D object store (not part of this build).

    // Step 10: seed the random generator: with the console's seed in a repeatable run
    // (or when one is set), else from the engine clock.
    uint32_t seed = 0;
    if (!seam::consoleSeed(seed)) seed = seedFromClock(engineClock());
    seed_random(seed);

    // Step 11: the engine's mode byte from the screen-mode flag.
    if (state.screenMode != 0) {
        state.engine->setScreenModeFlag();
    } else {
        state.engine->clearScreenModeFlag();
    }
    // Step 12: open the input device.
    if (state.input != nullptr) state.input->open();

    // Step 13: font slot 0 is current.
    state.currentFont = 0;

    // Step 14: the program folder becomes the current directory (failure ignored).
    RString folder = changeToProgramFolder();

    // Step 15: the resource container records, then USERESOURCES with the folder twice.
    startFiles();
    USERESOURCES(folder, folder);
    // Step 16: CLEARBACKDROP.
    CLEARBACKDROP();
    // Step 17: frame times from the engine clock.
    resetFrameTimes();
    // Step 18: present, then the whole-screen viewport.
    state.engine->present();
    state.engine->setViewport(0, 0, 0, 0);
    // Step 19: SCREENDIMS.
    double screenWidth = 0, screenHeight = 0;
    SCREENDIMS(screenWidth, screenHeight);
    // Step 20: LOADFONTFILE "" into slot 0 (the built-in font).
    LOADFONTFILE("", 0);
    // Step 21: LOADFONTFILE "smalfont.bmp" into slot 0.
    LOADFONTFILE("smalfont.bmp", 0);
    // Step 22: FONTCELLSIZE.
    double cellWidth = 0, cellHeight = 0;
    FONTCELLSIZE(cellWidth, cellHeight);
    // Step 23: "Loading..." centred.
    DRAWTEXT("Loading...", (screenWidth - 10 * cellWidth) * 0.5, (screenHeight - cellHeight) * 0.5,
             0);
    // Step 24: PRESENTFRAME.
    PRESENTFRAME();
    // Step 25: frame times from the engine clock again; TIMERTOTAL counts from here.
    resetFrameTimes();

    // Step 26.
    std::puts("Init OK");
    return 0;
}

void shutdownRuntime() {
    // Step 1.
    std::puts("shutdown");
    std::fflush(stdout);

    // Step 2: release the music.
    releaseMusic();
    // Step 3: destroy the engine (its textures go with it). The GL renderer's frame
    // context stays until the display clean-up closes upper memory.
    delete runtimeState().engine;
    runtimeState().engine = nullptr;
    // Step 4: close and destroy the input device.
    destroyInputDevice();
    // Step 5: destroy the sample table, slot 255 down to 0.
    destroySampleTable();
    // Step 6: destroy the audio output (closes the mixer).
    destroyAudioOutput();
    // Step 7: stop the network session's worker, close its connections, destroy it.
    destroyNetSession();
    // Step 8: destroy the second resource container record, then the first.
    // Before that the settings store and the data file are saved when changed
    // and every channel still open is closed.
    shutdownFiles();
}

}  // namespace korvane
