// AudioClips.cpp - the game's own sounds, so the game ships no sound file it did not make.
// A clip is handed out at once with its length; its samples are synthesised the first time a
// sound device reads them (the 8-second music loop alone takes a large part of a start-up), so
// a headless run, whose null device never reads samples, makes none.
//
// Every clip is 22050 Hz mono. The looping ones hold a whole number of cycles of each of
// their tones and fade nothing at the seam, so they loop without a click. Noise comes from a
// fixed-seed generator: the clips are the same on every run.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/Audio.h"
#include "platform/Log.h"

namespace eng {

namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

size_t frameCount(float seconds) { return size_t(seconds * kRate); }
std::vector<float> samples(float seconds) { return std::vector<float>(frameCount(seconds), 0.0f); }
float timeAt(size_t i) { return float(i) / float(kRate); }

// A soft square: the odd harmonics up to the 7th, the bright buzz of a horn.
float buzz(float phase) {
    return std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5 + std::sin(7 * phase) / 7;
}

struct Noise {
    uint32_t state = 0x9E3779B9u;
    float next() {  // xorshift32, -1..1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 2147483648.0f - 1.0f;
    }
};

// 1.0 s; 400 Hz and 500 Hz together (whole cycles in a second), loops while held.
std::vector<float> horn() {
    auto s = samples(1.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        s[i] = 0.22f * (buzz(kTwoPi * 400 * t) + buzz(kTwoPi * 500 * t));
    }
    return s;
}

// 1.0 s: a 1000 Hz beep for the first half, silence for the second.
std::vector<float> reverseBeep() {
    auto s = samples(1.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        if (t >= 0.5f) break;
        float env = std::min(1.0f, std::min(t, 0.5f - t) / 0.01f);  // 10 ms edges
        s[i] = 0.5f * env * std::sin(kTwoPi * 1000 * t);
    }
    return s;
}

// 1.0 s of a 60 Hz engine note with harmonics and a 10 Hz firing throb; pitch follows speed.
std::vector<float> engine() {
    auto s = samples(1.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        float throb = 0.75f + 0.25f * std::sin(kTwoPi * 10 * t);
        float v = std::sin(kTwoPi * 60 * t) + 0.5f * std::sin(kTwoPi * 120 * t) + 0.3f * std::sin(kTwoPi * 180 * t) +
                  0.15f * std::sin(kTwoPi * 240 * t);
        s[i] = 0.3f * throb * v;
    }
    return s;
}

// Low-passed noise for the door's air: a one-pole filter over the generator.
std::vector<float> hiss(float seconds, float start, float end, uint32_t seed) {
    auto s = samples(seconds);
    Noise n;
    n.state = seed;
    float lp = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i) / seconds;
        float amount = start + (end - start) * t;  // the filter opens or closes over the sound
        lp += amount * (n.next() - lp);
        float env = std::min(1.0f, timeAt(i) / 0.02f) * std::min(1.0f, (seconds - timeAt(i)) / 0.15f);
        s[i] = 0.6f * env * lp;
    }
    return s;
}

std::vector<float> doorOpen() { return hiss(0.8f, 0.5f, 0.1f, 0x1234567u); }

std::vector<float> doorClose() {
    auto s = hiss(0.7f, 0.2f, 0.4f, 0x7654321u);
    // the thump of the leaves meeting: a decaying 70 Hz tone at the end
    size_t at = size_t(0.55f * kRate);
    for (size_t i = at; i < s.size(); ++i) {
        float t = timeAt(i - at);
        s[i] += 0.7f * std::exp(-t * 30) * std::sin(kTwoPi * 70 * t);
    }
    return s;
}

// 1.0 s: noise chopped by the blades at 12 beats a second, over a low 24 Hz hum.
std::vector<float> helicopter() {
    auto s = samples(1.0f);
    Noise n;
    n.state = 0xC0FFEEu;
    float lp = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        float beat = std::fmod(t * 12, 1.0f);
        float chop = std::exp(-beat * 6);
        lp += 0.3f * (n.next() - lp);
        s[i] = 0.55f * chop * lp + 0.25f * std::sin(kTwoPi * 24 * t);
    }
    return s;
}

// 40 ms: a short decaying 2 kHz tick.
std::vector<float> click() {
    auto s = samples(0.04f);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        s[i] = 0.5f * std::exp(-t * 120) * std::sin(kTwoPi * 2000 * t);
    }
    return s;
}

// 0.35 s: a body panel struck: a dull 55 Hz thud under a burst of low noise, both dying fast.
std::vector<float> bump() {
    auto s = samples(0.35f);
    Noise n;
    n.state = 0xB0A7u;
    float lp = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        lp += 0.25f * (n.next() - lp);
        float attack = std::min(1.0f, t / 0.004f);
        s[i] = attack * (0.8f * std::exp(-t * 14) * std::sin(kTwoPi * 55 * t) + 0.6f * std::exp(-t * 30) * lp);
    }
    return s;
}

// 8 s: four soft chords (C, A minor, F, G), two seconds each, with a slow swell; every chord
// fades in and out within its own two seconds, so the loop seam is silent.
std::vector<float> music() {
    auto s = samples(8.0f);
    const float chords[4][3] = {{261.63f, 329.63f, 392.00f}, {220.00f, 261.63f, 329.63f},
                                {174.61f, 220.00f, 261.63f}, {196.00f, 246.94f, 293.66f}};
    const float bass[4] = {130.81f, 110.00f, 87.31f, 98.00f};
    for (size_t i = 0; i < s.size(); ++i) {
        float t = timeAt(i);
        int c = std::min(3, int(t / 2));
        float local = t - float(c) * 2;
        float env = std::sin(kPi * local / 2);  // 0 at both ends of the chord
        env *= env;
        float v = 0;
        for (float f : chords[c]) v += std::sin(kTwoPi * f * t) + 0.2f * std::sin(kTwoPi * 2 * f * t);
        v += 0.8f * std::sin(kTwoPi * bass[c] * t);
        s[i] = 0.12f * env * v;
    }
    return s;
}

struct Generator {
    const char* name;
    float seconds;  // the length the generator makes
    std::vector<float> (*make)();
};
const std::vector<Generator>& generators() {
    static const std::vector<Generator> g = {
        {"horn", 1.0f, horn}, {"reverse", 1.0f, reverseBeep}, {"engine", 1.0f, engine}, {"doorOpen", 0.8f, doorOpen},
        {"doorClose", 0.7f, doorClose}, {"helicopter", 1.0f, helicopter}, {"click", 0.04f, click}, {"music", 8.0f, music},
        {"bump", 0.35f, bump}};
    return g;
}

}  // namespace

AudioClipPtr AudioClips::get(const std::string& name) {
    static std::map<std::string, AudioClipPtr> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    for (const auto& g : generators()) {
        if (name != g.name) continue;
        AudioClipPtr c = AudioClip::generated(name, int(frameCount(g.seconds)), kRate, 1, g.make);
        cache[name] = c;
        return c;
    }
    Log::warning("AudioClips: no generated sound named '" + name + "'");
    return nullptr;
}

std::vector<std::string> AudioClips::names() {
    std::vector<std::string> out;
    for (const auto& g : generators()) out.push_back(g.name);
    return out;
}

float AudioClips::enginePitch(float speedKmh) {
    if (!std::isfinite(speedKmh)) return 0.7f;
    return std::clamp(0.7f + 0.012f * std::fabs(speedKmh), 0.7f, 2.2f);
}

}  // namespace eng
