/*
 * Each PRESENTFRAME shifts the frame times, polls the buttons, shows the finished back buffer and
 * prepares the next one, so what is drawn between two calls appears at the second. The clock
 * readers subtract a time kept in the shared RuntimeState from a fresh engine-clock reading.
 * Without an engine the times and buttons are still handled, but nothing is shown.
 */
#include "runtime/program/frame_presentation.h"
#include "runtime/core/numeric_convert.h"

#include <time.h>

#include <cmath>
#include <cstdint>

#include "platform/seam/run_clock.h"
#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blend.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/image.h"
#include "runtime/input/input_device.h"
#include "runtime/program/spine.h"

namespace korvane {

namespace {

// The drawing state every frame starts with.
void resetDrawingState(OpenGLZazorade& e) {
    setBlendLevel(0);
    e.blendStrength = 1.0f;
    setRendererColour(1.0f);
    // The whole-screen viewport comes first, so that the backdrop goes at the
    // screen's origin whatever viewport the last frame left behind.
    e.setViewport(0, 0, 0, 0);
    const PixelImage& backdrop = e.screens[0];
    if (backdrop.height != 0 && backdrop.pixels != nullptr) drawImage(backdrop, 0, 0);
}

}  // namespace

void resetFrameTimes() {
    RuntimeState& state = runtimeState();
    const double now = engineClock();
    state.frameTime = now;
    state.previousFrameTime = now;
    state.timerBase = now;
}

void PRESENTFRAME() {
    RuntimeState& state = runtimeState();
    // The old stamp moves over before the new reading replaces it, so FRAMETIME counts from the
    // frame before: with stamps 1000 and 1016 and the clock now at 1020 it gives 20, not 4.
    state.previousFrameTime = state.frameTime;
    state.frameTime = engineClock();

    pollFrameButtons();  // ends the program when the quit combination is held

    OpenGLZazorade* e = state.engine;
    if (e == nullptr) return;
    if (e->present() == 0) ENDPROGRAM();
    resetDrawingState(*e);
}

double TIMERTOTAL() {
    return engineClock() - runtimeState().timerBase;
}

double FRAMETIME() {
    const double d = engineClock() - runtimeState().previousFrameTime;
    return d > 0 ? d : 1;
}

void SLEEPMS(double ms) {
    uint32_t whole = 0;
    // Zero, negative, infinite and NaN values leave whole at 0; large ones wrap modulo 2^32, so
    // 4294967301 sleeps 5 ms.
    if (ms > 0 && std::isfinite(ms)) {
        whole =
            static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(std::trunc(ms), 4294967296.0)));
    }
    struct timespec pause;
    // The split keeps the nanosecond part below one full second, as nanosleep demands: 1500 ms
    // becomes 1 s and 500000000 ns.
    pause.tv_sec = static_cast<time_t>(whole / 1000);
    pause.tv_nsec = static_cast<long>(whole % 1000) * 1000000L;
    ::nanosleep(&pause, nullptr);  // an interruption ends the sleep early
    seam::repeatableSleep(whole);
}

void SETFRAMERATE(double rate) {
    if (OpenGLZazorade* e = runtimeState().engine) e->setFrameRate(toInt32(rate));
}

void SCREENMODE(double width, double height, double mode) {
    RuntimeState& state = runtimeState();
    state.screenWidth = toInt32(width);
    state.screenHeight = toInt32(height);
    state.screenMode = toInt32(mode);
    if (OpenGLZazorade* e = state.engine) {
        e->changeScreenSize(state.screenWidth, state.screenHeight, state.screenMode);
    }
    for (int i = 0; i < 5; ++i) PRESENTFRAME();
}

}  // namespace korvane
