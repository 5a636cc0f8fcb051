/*
 * Starts one engine for the whole test process and resets its drawing state before each test. The
 * first suite builds the engine and later suites find it in runtimeState and return early, so
 * tests share one display and one scratch folder.
 */
#include "tests/graphics2d/graphics_fixture.h"

#include <cstdlib>

#include "runtime/core/runtime_state.h"
#include "runtime/graphics/blend.h"
#include "tests/support/run_process.h"

namespace korvane::testing {
namespace {
std::string scratch;
}

void DisplayTest::SetUpTestSuite() {
    if (runtimeState().engine) return;
    scratch = makeTempFolder("graphics2d");
    std::atexit([] { removeTree(scratch); });  // runs after the display clean-up registered below
    // The variables are set before initVideo, so the video start-up already sees the headless
    // settings.
    for (const auto& [name, value] : headlessEnv(scratch)) setenv(name.c_str(), value.c_str(), 1);
    auto* e = new OpenGLZazorade;  // lives until the process ends, as at run time
    runtimeState().engine = e;
    e->initVideo(640, 480, 60);
}

void DisplayTest::SetUp() {
    // A fatal assertion, since fillBack writes through this pointer.
    ASSERT_NE(screenSurface().backPixels, nullptr);
    setBlendLevel(0);
    engine()->setViewport(0, 0, 0, 0);
    fillBack(0);
}

void DisplayTest::fillBack(uint16_t colour) {
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) screenSurface().backPixels[i] = colour;
}

int DisplayTest::count(uint16_t colour) {
    int n = 0;
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        n += screenSurface().backPixels[i] == colour;
    return n;
}

const std::string& DisplayTest::folder() {
    return scratch;
}

}  // namespace korvane::testing
