// The process-wide runtime objects and values. Start-up creates the objects in a
// fixed order, shut-down releases them; a released object's pointer is null.
#pragma once

#include <cstdint>

#include "runtime/core/rstring.h"

namespace korvane {

class OpenGLZazorade;
class InputDevice;
class AudioOutput;
struct SampleSlot;
class NetSession;
struct ResourceContainer;

struct RuntimeState {
    // Start-up screen values.
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    int32_t frameRate = 60;
    int32_t screenMode = 0;

    RString commandLine;
    RString programName;

    // Runtime objects, owned by the runtime from start-up to shut-down.
    OpenGLZazorade* engine = nullptr;
    InputDevice* input = nullptr;
    AudioOutput* audio = nullptr;
    SampleSlot* samples = nullptr;  // table of 256 slots
    NetSession* net = nullptr;
    ResourceContainer* resources[2] = {nullptr, nullptr};  // [0]: the container itself

    int32_t currentFont = 0;

    // Frame times of the engine clock, milliseconds.
    double frameTime = 0;
    double previousFrameTime = 0;
    double timerBase = 0;
};

RuntimeState& runtimeState();

}  // namespace korvane
