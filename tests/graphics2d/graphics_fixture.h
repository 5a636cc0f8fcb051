// A running display for drawing tests: the engine with its video started on the
// headless virtual console (device folder in a fresh temporary folder), a black
// back buffer, blending off and the whole surface as viewport before every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/graphics/engine.h"
#include "runtime/graphics/screen_surface.h"

namespace korvane::testing {

class DisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static uint16_t& at(int x, int y) { return screenSurface().backPixels[y * kSurfaceWidth + x]; }
    static void fillBack(uint16_t colour);
    // Counts back-buffer pixels of a colour.
    static int count(uint16_t colour);
    // A scratch folder of this test run.
    static const std::string& folder();
};

}  // namespace korvane::testing
