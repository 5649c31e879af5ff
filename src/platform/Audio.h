// Audio.h - sound: clips made from samples, sources that play them, and a mixer whose exposed
// parameters take decibels.
//
// Timing: a source plays in real (unscaled) time, so sounds go on while the game is paused;
// pitch 2 plays twice as fast and ends in half the time. isPlaying() turns false once a
// non-looping clip has played to its end, checked every frame (headless as well: the null
// device keeps each source's position without making a sound).
//
// Mixer: a tree of groups under "Master", each with a volume in decibels; a source's output
// group decides which volumes apply to it. The game's mixer (AudioMixer::main()) has groups
// "Music" and "SFX" with the exposed parameters "MusicVolume" and "SFXVolume" (and
// "MasterVolume"). Decibels are clamped to -80..+20; -80 dB is silence.
//
// The game's sounds are generated at start by AudioClips (no sound files ship with it).
// Threads: the frame loop only (the device mixes on its own thread from a copy).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

namespace eng {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
public:
    // Interleaved samples in -1..1 (values outside are clamped when mixed). nullptr with one
    // warning when the frequency is not in 1000..192000, channels not 1 or 2, or the sample
    // count is not a whole number of frames.
    static AudioClipPtr fromSamples(std::string name, std::vector<float> samples, int frequency, int channels = 1);

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }         // frames per second
    int channels() const { return channels_; }
    int frames() const { return int(samples_.size()) / channels_; }
    float length() const { return float(frames()) / float(frequency_); }  // seconds
    const std::vector<float>& samples() const { return samples_; }

private:
    AudioClip() = default;
    std::string name_;
    std::vector<float> samples_;
    int frequency_ = 22050, channels_ = 1;
};

class AudioMixerGroup {
public:
    const std::string& name() const { return name_; }
    float volumeDecibels() const { return volumeDb_; }
    void setVolumeDecibels(float dB);                      // clamped to -80..20
    const std::shared_ptr<AudioMixerGroup>& parent() const { return parent_; }
    // The linear gain of this group and every group above it (0 when any is at -80 dB).
    float linearGain() const;

    AudioMixerGroup(std::string name, std::shared_ptr<AudioMixerGroup> parent)
        : name_(std::move(name)), parent_(std::move(parent)) {}

private:
    std::string name_;
    float volumeDb_ = 0;
    std::shared_ptr<AudioMixerGroup> parent_;
};
using AudioMixerGroupPtr = std::shared_ptr<AudioMixerGroup>;

class AudioMixer {
public:
    explicit AudioMixer(std::string name);
    // The game's mixer: Master > Music, SFX; exposes MasterVolume, MusicVolume, SFXVolume.
    static AudioMixer& main();

    const std::string& name() const { return name_; }
    const AudioMixerGroupPtr& master() const { return groups_.front(); }
    AudioMixerGroupPtr addGroup(const std::string& name, AudioMixerGroupPtr parent = nullptr);  // under master by default
    AudioMixerGroupPtr findGroup(const std::string& name) const;                                // nullptr when absent
    // Makes a group's volume reachable by name through setFloat/getFloat.
    void exposeParameter(const std::string& parameter, const AudioMixerGroupPtr& group);

    // Sets an exposed parameter in decibels. False (and one warning) for an unknown name or a
    // value that is not a number.
    bool setFloat(const std::string& parameter, float dB);
    // The parameter's value in decibels; false when there is no such parameter.
    bool getFloat(const std::string& parameter, float& dB) const;
    // Every group back to 0 dB.
    void resetVolumes();

    // 20 * log10(v): 1 -> 0 dB, 0.5 -> about -6.02 dB, 0.0001 -> -80 dB. Values at or below
    // 0.0001 (and 0, negative, NaN) give -80 dB, the mixer's silence, instead of -infinity.
    static float linearToDecibels(float linear);
    static float decibelsToLinear(float dB);               // -80 dB and below -> 0

private:
    std::string name_;
    std::vector<AudioMixerGroupPtr> groups_;
    std::vector<std::pair<std::string, AudioMixerGroupPtr>> exposed_;
};

// Plays one clip at a time. Starting play() again restarts from the beginning; a source
// that is disabled or destroyed stops.
class AudioSource : public Copyable<AudioSource> {
public:
    AudioClipPtr clip;
    float volume = 1.0f;           // 0..1
    float pitch = 1.0f;            // playback speed; > 0
    bool loop = false;
    bool playOnAwake = false;      // play when the source is enabled
    bool mute = false;
    AudioMixerGroupPtr output;     // nullptr: the main mixer's Master group

    void play();                   // from the start; without a clip logs one warning
    void stop();
    void pause();
    void unPause();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return playing_ && paused_; }
    float time() const { return float(position_); }   // seconds into the clip
    // volume x output group gains, 0 when muted: what the device mixes with.
    float effectiveGain() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    AudioSource() = default;
    AudioSource(const AudioSource& o);

private:
    friend struct AudioSystemAccess;
    bool playing_ = false;
    bool paused_ = false;
    double position_ = 0;          // seconds
    uint32_t serial_ = 0;          // bumped by every play(): the device restarts its voice
};

// The sounds the game makes itself, generated on first use and shared:
//   "horn"        two-tone horn, loops seamlessly
//   "reverse"     reversing beep: half a second on, half off, loops
//   "engine"      an engine note that loops; set the source's pitch with enginePitch(speed)
//   "doorOpen", "doorClose"   pneumatic door sounds
//   "helicopter"  rotor beat, loops
//   "click"       button click
//   "music"       a calm music loop
struct AudioClips {
    static AudioClipPtr get(const std::string& name);   // nullptr (one warning) when unknown
    static std::vector<std::string> names();
    // Pitch for the engine note at a road speed in km/h (idle 0.7, rising with speed, capped).
    static float enginePitch(float speedKmh);
};

struct Audio {
    static const char* deviceName();   // "sdl", "null", or "none" before the engine starts
};

}  // namespace eng
