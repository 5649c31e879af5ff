// Audio.cpp - clips, the mixer, sources and the audio subsystem that keeps every source's
// playback state and hands the playing ones to the device.
//
// Implements: clips from interleaved samples, mixer groups with decibel volumes and exposed
// parameters, sources with play/stop/pause, pitch, loop, mute and output group, playback
// positions advanced in real time (so isPlaying ends with a non-looping clip, headless too).
// Does not implement: 3D positioning and distance attenuation (every source is heard at its
// volume), effects, snapshots, one-shot overlapping plays on one source.
//
// The device (AudioDevice.h) is SDL's in a window and the null device headless or when no
// audio device opens.
#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDevice.h"
#include "engine/core/EngineCore.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace eng {

// Acts as true silence rather than a very quiet level: decibelsToLinear returns exactly 0 at or
// below it.
constexpr float kSilenceDb = -80.0f;
constexpr float kMaxDb = 20.0f;

// --- AudioClip -------------------------------------------------------------------------------
AudioClipPtr AudioClip::fromSamples(std::string name, std::vector<float> samples, int frequency, int channels) {
    // Accepts mono or stereo with whole frames only, so an odd number of samples in stereo is
    // refused. Callers must be ready for a null clip.
    if (frequency < 1000 || frequency > 192000 || (channels != 1 && channels != 2) || samples.size() % size_t(channels) != 0) {
        Log::warning("AudioClip '" + name + "': unusable format (" + std::to_string(frequency) + " Hz, " +
                     std::to_string(channels) + " channels, " + std::to_string(samples.size()) + " samples)");
        return nullptr;
    }
    auto c = std::shared_ptr<AudioClip>(new AudioClip());
    c->name_ = std::move(name);
    for (float& s : samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    // A frame holds one sample per channel: 88200 stereo samples make 44100 frames.
    c->frames_ = int(samples.size()) / channels;
    c->samples_ = std::move(samples);
    c->frequency_ = frequency;
    c->channels_ = channels;
    // Uses up the once flag, so that samples() returns the stored data. Otherwise it would call
    // make_, which is empty for a clip built this way, and std::function would throw.
    std::call_once(c->once_, [] {});
    c->made_ = true;
    return c;
}

// Only stores the recipe; the sound is made at the first call of samples(). The frame count is
// therefore given up front, before any sample exists.
AudioClipPtr AudioClip::generated(std::string name, int frames, int frequency, int channels,
                                  std::function<std::vector<float>()> make) {
    if (frequency < 1000 || frequency > 192000 || (channels != 1 && channels != 2) || frames < 0 || !make) {
        Log::warning("AudioClip '" + name + "': unusable format (" + std::to_string(frequency) + " Hz, " +
                     std::to_string(channels) + " channels, " + std::to_string(frames) + " frames)");
        return nullptr;
    }
    auto c = std::shared_ptr<AudioClip>(new AudioClip());
    c->name_ = std::move(name);
    c->frames_ = frames;
    c->frequency_ = frequency;
    c->channels_ = channels;
    c->make_ = std::move(make);
    return c;
}

const std::vector<float>& AudioClip::samples() const {
    // Concurrent first callers wait here while one of them generates the data. If make_ throws,
    // the flag stays unset and the next call tries again.
    std::call_once(once_, [this] {
        std::vector<float> s = make_();
        // Holds the result to the declared size: 100 stereo frames become 200 values, with missing
        // ones filled with silence and extra ones cut off.
        s.resize(size_t(frames_) * size_t(channels_), 0.0f);
        for (float& v : s) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        samples_ = std::move(s);
        // Releases whatever the generator captured, since it cannot run again.
        make_ = nullptr;
        // Stored last with release order, so a thread that sees it with an acquire load also sees
        // the finished samples_.
        made_.store(true, std::memory_order_release);
    });
    return samples_;
}

// --- Mixer -------------------------------------------------------------------------------------
void AudioMixerGroup::setVolumeDecibels(float dB) { volumeDb_ = std::clamp(dB, kSilenceDb, kMaxDb); }

// Gains multiply up the parent chain: a group at -20 dB under a parent at -20 dB gives 0.1 * 0.1 =
// 0.01. A silent parent silences everything below it.
float AudioMixerGroup::linearGain() const {
    float g = AudioMixer::decibelsToLinear(volumeDb_);
    return parent_ ? g * parent_->linearGain() : g;
}

AudioMixer::AudioMixer(std::string name) : name_(std::move(name)) {
    groups_.push_back(std::make_shared<AudioMixerGroup>("Master", nullptr));
}

AudioMixer& AudioMixer::main() {
    static AudioMixer m = [] {
        AudioMixer mx("MainMixer");
        auto music = mx.addGroup("Music");
        auto sfx = mx.addGroup("SFX");
        mx.exposeParameter("MasterVolume", mx.master());
        mx.exposeParameter("MusicVolume", music);
        mx.exposeParameter("SFXVolume", sfx);
        return mx;
    }();
    return m;
}

// Without a parent the group hangs from master(). Names are not checked for duplicates; findGroup
// returns the group added first.
AudioMixerGroupPtr AudioMixer::addGroup(const std::string& name, AudioMixerGroupPtr parent) {
    auto g = std::make_shared<AudioMixerGroup>(name, parent ? std::move(parent) : master());
    groups_.push_back(g);
    return g;
}

AudioMixerGroupPtr AudioMixer::findGroup(const std::string& name) const {
    for (auto& g : groups_) if (g->name() == name) return g;
    return nullptr;
}

void AudioMixer::exposeParameter(const std::string& parameter, const AudioMixerGroupPtr& group) {
    assert(group && "AudioMixer::exposeParameter: pass a group of this mixer");
    // Exposing a name again points it at the new group, so a parameter name has one target.
    for (auto& [n, g] : exposed_) if (n == parameter) { g = group; return; }
    exposed_.emplace_back(parameter, group);
}

bool AudioMixer::setFloat(const std::string& parameter, float dB) {
    for (auto& [n, g] : exposed_) {
        if (n != parameter) continue;
        // std::clamp lets NaN through, so the check must come before the volume is set. A refused
        // value leaves the group as it was.
        if (!std::isfinite(dB)) {
            Log::warning("AudioMixer '" + name_ + "': " + parameter + " was given a value that is not a number");
            return false;
        }
        g->setVolumeDecibels(dB);
        return true;
    }
    Log::warning("AudioMixer '" + name_ + "': no exposed parameter '" + parameter + "'");
    return false;
}

// When the parameter is unknown, dB is left untouched and no warning is logged, so check the
// result before using it.
bool AudioMixer::getFloat(const std::string& parameter, float& dB) const {
    for (auto& [n, g] : exposed_) if (n == parameter) { dB = g->volumeDecibels(); return true; }
    return false;
}

void AudioMixer::resetVolumes() {
    for (auto& g : groups_) g->setVolumeDecibels(0);
}

float AudioMixer::linearToDecibels(float v) {
    // The logarithm of 0 is minus infinity, so small inputs stop at the floor; 0.0001 is exactly
    // -80 dB. For comparison, 0.5 gives about -6 dB.
    if (!(v > 0.0001f)) return kSilenceDb;  // also NaN and negatives
    return std::max(kSilenceDb, 20.0f * std::log10(v));
}

// 0 dB gives 1, -20 dB gives 0.1, and the 20 dB ceiling gives 10. The negated comparison also
// turns NaN into silence.
float AudioMixer::decibelsToLinear(float dB) {
    if (!(dB > kSilenceDb)) return 0.0f;
    return std::pow(10.0f, std::min(dB, kMaxDb) / 20.0f);
}

// --- the source registry and the subsystem ----------------------------------------------------
struct AudioSystemAccess {
    static bool& playing(AudioSource& s) { return s.playing_; }
    static bool& paused(AudioSource& s) { return s.paused_; }
    static double& position(AudioSource& s) { return s.position_; }
    static uint32_t serial(const AudioSource& s) { return s.serial_; }
};

namespace {
// Sources that have been played, held by reference without a claim that they still exist; update
// drops the dead ones. The list is static and outlives a subsystem, so it is cleared at both
// install and shutdown.
std::vector<Ref<AudioSource>>& sources() {
    static std::vector<Ref<AudioSource>> v;
    return v;
}
audio::AudioDevice*& currentDevice() {
    static audio::AudioDevice* d = nullptr;
    return d;
}

void track(AudioSource* s) {
    auto& v = sources();
    // A second entry for the same source would hand the device two voices with one id.
    for (auto& r : v) if (r.get() == s) return;
    v.push_back(s);
}

class AudioSubsystem final : public Subsystem {
public:
    explicit AudioSubsystem(std::unique_ptr<audio::AudioDevice> device) : device_(std::move(device)) {
        currentDevice() = device_.get();
    }
    ~AudioSubsystem() override {
        // Clears the pointer only if it is still this subsystem's own, since a newer subsystem may
        // already have registered its device.
        if (currentDevice() == device_.get()) currentDevice() = nullptr;
    }
    const char* name() const override { return "audio"; }
    int order() const override { return 100; }

    // After the frame calls: the sources' play/stop calls of this frame reach the device, and
    // what the device played since the last frame comes back as positions and ends.
    void update() override {
        auto& v = sources();
        // Must come first, because both loops below dereference the references without checking
        // them.
        std::erase_if(v, [](const Ref<AudioSource>& r) { return !r; });
        // Unscaled time, so slowing or stopping the game's time scale does not affect sound.
        float dt = Time::unscaledDeltaTime();
        auto& voices = voices_;  // kept between frames: no allocation per frame
        voices.clear();
        for (auto& r : v) {
            AudioSource* s = r.get();
            if (!AudioSystemAccess::playing(*s)) continue;
            audio::VoiceState st;
            // The generation fills the upper 32 bits and the index the lower, so a new object that
            // reuses an index with another generation gets a different id.
            st.id = s->handleId().index | (uint64_t(s->handleId().generation) << 32);
            // Grows with each play(), which distinguishes a restarted source from one that is
            // simply continuing.
            st.serial = AudioSystemAccess::serial(*s);
            st.clip = s->clip;
            st.gain = s->effectiveGain();
            // Zero, negative or non-finite pitch falls back to normal speed, so positions only
            // move forward.
            st.pitch = s->pitch > 0 && std::isfinite(s->pitch) ? s->pitch : 1.0f;
            st.loop = s->loop;
            st.paused = AudioSystemAccess::paused(*s);
            st.position = AudioSystemAccess::position(*s);
            voices.push_back(st);
        }
        device_->sync(voices, dt);
        size_t i = 0;
        for (auto& r : v) {
            AudioSource* s = r.get();
            if (!AudioSystemAccess::playing(*s)) continue;
            // Pairs voices with sources by position, so this loop needs the same order and the
            // same playing test as the first one. A change to either must be made in both.
            const audio::VoiceState& st = voices[i++];
            AudioSystemAccess::position(*s) = st.position;
            if (st.finished) {
                AudioSystemAccess::playing(*s) = false;
                AudioSystemAccess::position(*s) = 0;
            }
        }
    }
    void onShutdown() override {
        device_->close();
        sources().clear();
        voices_.clear();
    }

private:
    std::unique_ptr<audio::AudioDevice> device_;
    std::vector<audio::VoiceState> voices_;
};
}  // namespace

// Advances a voice by dt seconds of real time; used by the null device and as the SDL
// device's fallback bookkeeping.
void audio::advance(VoiceState& v, float dt) {
    // The position is in seconds of the clip, so pitch scales it: 0.5 seconds at pitch 2 advances
    // it by 1 second.
    if (v.paused || v.finished || !v.clip) return;
    double len = v.clip->length();
    v.position += double(dt) * double(v.pitch);
    if (v.position < len) return;
    // A loop keeps the overshoot: 3.4 in a 3-second clip continues at 0.4. A clip without length
    // finishes even when looping, which avoids fmod by zero.
    if (v.loop && len > 0) v.position = std::fmod(v.position, len);
    else { v.position = len; v.finished = true; }
}

void audio::installAudio(bool windowed) {
    // The registry and the main mixer are statics, so sources and volumes from an earlier engine
    // run would otherwise carry over.
    sources().clear();
    AudioMixer::main().resetVolumes();
    std::unique_ptr<AudioDevice> d;
    if (windowed) d = openSdlDevice();
    if (!d) d = makeNullDevice();
    Engine::addSubsystem(std::make_shared<AudioSubsystem>(std::move(d)));
}

const char* Audio::deviceName() { return currentDevice() ? currentDevice()->name() : "none"; }

// --- AudioSource -------------------------------------------------------------------------------
AudioSource::AudioSource(const AudioSource& o)
    : Copyable(o) {
    // Only settings are copied. The playing and paused flags, position and serial are not, so the
    // copy does not take over the original's playback.
    clip = o.clip;
    volume = o.volume;
    pitch = o.pitch;
    loop = o.loop;
    playOnAwake = o.playOnAwake;
    mute = o.mute;
    output = o.output;
}

// Starts from the beginning even if the source is already playing or paused. No device call
// happens here; the next update passes the source on as a voice.
void AudioSource::play() {
    if (!clip) {
        Log::warning("AudioSource '" + name() + "': play without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::warning("AudioSource '" + name() + "': play on a disabled source is ignored");
        return;
    }
    track(this);
    playing_ = true;
    paused_ = false;
    position_ = 0;
    ++serial_;
}

// The source stays in the registry but is missing from the next list of voices, which is how the
// device learns that it stopped.
void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0;
}

// A paused source still counts as playing and is still handed to the device, marked as paused, so
// its position is kept.
void AudioSource::pause() { if (playing_) paused_ = true; }
void AudioSource::unPause() { paused_ = false; }

// Read anew at each update, so volume, mute and mixer changes reach a sound already playing. Mute
// only zeroes the gain and playback runs on. The source's volume cannot exceed 1, but its group
// can amplify above that.
float AudioSource::effectiveGain() const {
    if (mute) return 0;
    const AudioMixerGroupPtr& g = output ? output : AudioMixer::main().master();
    return std::clamp(volume, 0.0f, 1.0f) * g->linearGain();
}

// Runs at every enabling, and onDisable has reset the position, so switching such a source off and
// on starts its clip over.
void AudioSource::onEnable() {
    if (playOnAwake && clip) play();
}
void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

}  // namespace eng
