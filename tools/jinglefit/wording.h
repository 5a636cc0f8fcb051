// How jinglefit writes durations on the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace jinglefit {

// Seconds with two decimals: "2.76 s".
inline std::string secondsText(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace jinglefit
