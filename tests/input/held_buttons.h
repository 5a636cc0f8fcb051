// Buttons held by a virtual-console script, for the input tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/vconsole/script.h"

namespace korvane::testing {

// Loads a script ("0 A\n5 B\n": the buttons held from each tick on).
inline void runScript(const std::string& text) {
    vconsole::Script script;
    std::string error;
    ASSERT_TRUE(vconsole::parseScript(text, script, error)) << error;
    vconsole::loadScript(script);
}

// Holds buttons ("A+B", "-" for none) from now on.
inline void hold(const std::string& buttons) {
    runScript("0 " + buttons + "\n");
}

}  // namespace korvane::testing
