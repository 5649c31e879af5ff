// NullAudioDevice.cpp - the silent device used headless and when no sound device opens.
//
// Implements: every source's playback position in real time, loops, and the end of a
// non-looping clip, exactly as a real device would report them.
// Does not implement: any sound output.
#include "engine/audio/AudioDevice.h"

namespace eng::audio {

namespace {
class NullAudioDevice final : public AudioDevice {
public:
    const char* name() const override { return "null"; }
    void sync(std::vector<VoiceState>& voices, float dt) override {
        for (auto& v : voices) advance(v, dt);
    }
};
}  // namespace

std::unique_ptr<AudioDevice> makeNullDevice() { return std::make_unique<NullAudioDevice>(); }

}  // namespace eng::audio
