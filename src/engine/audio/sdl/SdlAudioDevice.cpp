// SdlAudioDevice.cpp - sound through SDL2's audio device: 48 kHz stereo float, mixed on SDL's
// audio thread from the voices the frame loop hands over each frame.
//
// Implements: mixing any number of mono or stereo clips at their own rates with pitch
// (linear interpolation), per-voice gain, loops, pause, reporting positions and ends back.
// Does not implement: panning or 3D positioning, effects, device hot-swap, recording.
// If SDL cannot open an audio device, openSdlDevice logs one line and returns nullptr; the
// engine then uses the null device and the game runs on silently.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/audio/AudioDevice.h"
#include "platform/Log.h"

namespace eng::audio {

namespace {

struct DeviceVoice {
    uint64_t id = 0;
    uint32_t serial = 0;
    AudioClipPtr clip;       // kept alive while the audio thread reads it
    float gain = 1, pitch = 1;
    bool loop = false, paused = false, finished = false;
    double frame = 0;        // position in the clip's frames
};

class SdlAudioDevice final : public AudioDevice {
public:
    ~SdlAudioDevice() override { close(); }
    const char* name() const override { return "sdl"; }

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::warning(std::string("Audio: no audio system (") + SDL_GetError() + "); running silent");
            return false;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            Log::warning(std::string("Audio: no audio device opened (") + SDL_GetError() + "); running silent");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        rate_ = have.freq;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void close() override {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        voices_.clear();
        next_.clear();
    }

    void sync(std::vector<VoiceState>& voices, float) override {
        // A clip is made the first time it plays, here on the frame loop, before the mixer
        // (which waits for this lock) could need it.
        for (auto& v : voices) if (v.clip && !v.clip->samplesMade()) v.clip->samples();
        std::lock_guard<std::mutex> lock(mutex_);
        auto& next = next_;  // kept between frames
        next.clear();
        for (auto& v : voices) {
            auto it = std::find_if(voices_.begin(), voices_.end(), [&](const DeviceVoice& d) { return d.id == v.id; });
            DeviceVoice d;
            if (it != voices_.end() && it->serial == v.serial && it->clip == v.clip) {
                d = *it;
            } else {
                d.id = v.id;
                d.serial = v.serial;
                d.clip = v.clip;
                d.frame = v.clip ? v.position * v.clip->frequency() : 0;
            }
            d.gain = v.gain;
            d.pitch = v.pitch;
            d.loop = v.loop;
            d.paused = v.paused;
            if (d.clip) {
                v.position = d.frame / d.clip->frequency();
                v.finished = d.finished || !d.clip || d.clip->frames() == 0;
            } else {
                v.finished = true;
            }
            if (!v.finished) next.push_back(std::move(d));
        }
        voices_.swap(next);  // stopped sources drop out here
    }

private:
    static void callback(void* user, Uint8* stream, int len) {
        static_cast<SdlAudioDevice*>(user)->mix(reinterpret_cast<float*>(stream), size_t(len) / (sizeof(float) * 2));
    }

    void mix(float* out, size_t frames) {
        std::fill(out, out + frames * 2, 0.0f);
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& v : voices_) {
            if (v.paused || v.finished || !v.clip) continue;
            const auto& s = v.clip->samples();
            const int ch = v.clip->channels();
            const double total = double(v.clip->frames());
            if (total <= 0) { v.finished = true; continue; }
            const double step = double(v.pitch) * v.clip->frequency() / double(rate_);
            for (size_t i = 0; i < frames; ++i) {
                size_t a = size_t(v.frame);
                size_t b = a + 1 < size_t(total) ? a + 1 : (v.loop ? 0 : a);
                float t = float(v.frame - double(a));
                float l0 = s[a * size_t(ch)], l1 = s[b * size_t(ch)];
                float r0 = ch == 2 ? s[a * 2 + 1] : l0, r1 = ch == 2 ? s[b * 2 + 1] : l1;
                out[i * 2] += v.gain * (l0 + (l1 - l0) * t);
                out[i * 2 + 1] += v.gain * (r0 + (r1 - r0) * t);
                v.frame += step;
                if (v.frame >= total) {
                    if (v.loop) v.frame = std::fmod(v.frame, total);
                    else { v.frame = total; v.finished = true; break; }
                }
            }
        }
        for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 48000;
    std::mutex mutex_;
    std::vector<DeviceVoice> voices_;
    std::vector<DeviceVoice> next_;  // sync's buffer (frame loop only)
};

}  // namespace

std::unique_ptr<AudioDevice> openSdlDevice() {
    auto d = std::make_unique<SdlAudioDevice>();
    if (!d->open()) return nullptr;
    Log::info("Audio: SDL audio device open");
    return d;
}

}  // namespace eng::audio
