// AudioDevice.h - what the audio subsystem asks of a sound device: take this frame's playing
// voices, play them, and report how far each got. Engine code only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Audio.h"

namespace eng::audio {

// One playing source as the device sees it. The subsystem fills it every frame; the device
// writes back `position` and `finished`.
struct VoiceState {
    uint64_t id = 0;           // the source's handle
    uint32_t serial = 0;       // changes when the source restarts
    AudioClipPtr clip;
    float gain = 1, pitch = 1;
    bool loop = false, paused = false;
    double position = 0;       // seconds into the clip
    bool finished = false;     // a non-looping clip reached its end
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* name() const = 0;
    // Called once per frame on the frame loop with every playing source; dt is real seconds.
    virtual void sync(std::vector<VoiceState>& voices, float dt) = 0;
    virtual void close() {}
};

void advance(VoiceState& v, float dt);        // moves a voice on by dt of real time
std::unique_ptr<AudioDevice> makeNullDevice();
std::unique_ptr<AudioDevice> openSdlDevice();  // nullptr (one log line) when no device opens
void installAudio(bool windowed);              // engine/Backends.cpp

}  // namespace eng::audio
