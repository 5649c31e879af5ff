// Sources, the mixer's decibel parameters and the generated clips, on the null device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Audio.h"
#include "platform/Time.h"

using namespace eng;

// Runs playback on the null audio device and checks it through source state, position and gain
// rather than sound. The helpers build a constant clip and put it on a source, then the engine is
// stepped for a set time and isPlaying and time are read back. Mixer tests change decibel
// parameters by name and read the result as a source's effective gain. The remaining tests check
// when clip samples are produced and how they are corrected to the range -1 to 1.
class AudioTest : public EngineTest {
protected:
    // The source sits on a new scene object of its own and does not start until a test calls play.
    // The test gets a plain pointer and does not free it.
    AudioSource* source(AudioClipPtr clip) {
        auto* s = SceneObject::create("Bus")->addComponent<AudioSource>();
        s->clip = std::move(clip);
        return s;
    }
    // At 8000 samples per second, 0.5 seconds gives 4000 samples; the cast drops a fraction of a
    // sample. The timing tests rest on this length.
    static AudioClipPtr tone(float seconds) {
        return AudioClip::fromSamples("tone", std::vector<float>(size_t(seconds * 8000), 0.1f), 8000);
    }
};

TEST_F(AudioTest, LinearVolumesMapToDecibels) {
    struct Case { float linear, dB; };
    // The expected values follow 20 * log10(linear): 0.5 gives -6.0206 and 0.1 gives -20. At
    // 0.0001 the formula reaches -80 by itself, which is also the floor for smaller input.
    const std::vector<Case> cases = {
        {1.0f, 0.0f}, {0.5f, -6.0206f}, {0.0001f, -80.0f}, {0.1f, -20.0f},
        {0.0f, -80.0f}, {-1.0f, -80.0f}, {std::nanf(""), -80.0f},  // silence, not -infinity
    };
    for (const auto& c : cases) EXPECT_NEAR(AudioMixer::linearToDecibels(c.linear), c.dB, 1e-3) << c.linear;
    // The formula alone would turn -80 back into 0.0001, so the exact zero shows that the floor is
    // treated as full silence.
    EXPECT_FLOAT_EQ(AudioMixer::decibelsToLinear(-80), 0.0f);
    EXPECT_NEAR(AudioMixer::decibelsToLinear(-6.0206f), 0.5f, 1e-5);
}

TEST_F(AudioTest, TheGamesMixerTakesDecibelsOnItsExposedParameters) {
    AudioMixer& m = AudioMixer::main();
    // Starts at a value other than the expected 0, so a getFloat that left it untouched would fail
    // below.
    float dB = 1;
    ASSERT_TRUE(m.getFloat("MusicVolume", dB));
    EXPECT_EQ(dB, 0.0f);
    EXPECT_TRUE(m.setFloat("MusicVolume", AudioMixer::linearToDecibels(0.5f)));
    EXPECT_TRUE(m.setFloat("SFXVolume", -300));  // clamped to silence
    m.getFloat("MusicVolume", dB);
    EXPECT_NEAR(dB, -6.0206f, 1e-3);
    m.getFloat("SFXVolume", dB);
    EXPECT_EQ(dB, -80.0f);
    // An unknown parameter name and a NaN value are both refused with false.
    EXPECT_FALSE(m.setFloat("Volume", 0));
    EXPECT_FALSE(m.setFloat("MusicVolume", std::nanf("")));
    EXPECT_FALSE(m.getFloat("Volume", dB));

    // The source hears its own group only.
    AudioSource* music = source(tone(1));
    music->volume = 0.8f;
    music->output = m.findGroup("Music");
    AudioSource* sfx = source(tone(1));
    sfx->output = m.findGroup("SFX");
    // The source's 0.8 times the group's 0.5 gives 0.4.
    EXPECT_NEAR(music->effectiveGain(), 0.4f, 1e-4);
    EXPECT_EQ(sfx->effectiveGain(), 0.0f);
    // The master level multiplies on top of the group: another half takes 0.4 down to 0.2.
    m.setFloat("MasterVolume", -6.0206f);
    EXPECT_NEAR(music->effectiveGain(), 0.2f, 1e-4);
}

TEST_F(AudioTest, ANonLoopingSourceStopsAtTheEndOfItsClipInRealTime) {
    AudioSource* s = source(tone(0.5f));
    s->play();
    EXPECT_TRUE(s->isPlaying());
    Time::setTimeScale(0);  // sounds go on while the game is paused
    Engine::runSeconds(0.4);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.4f, 0.02f);
    // 0.4 and 0.15 seconds add up to 0.55, just past the end of the 0.5 second clip.
    Engine::runSeconds(0.15);
    EXPECT_FALSE(s->isPlaying());
    Time::setTimeScale(1);

    s->pitch = 2;  // twice as fast: done in half the time
    s->play();
    Engine::runSeconds(0.3);
    EXPECT_FALSE(s->isPlaying());

    s->pitch = 1;
    s->loop = true;
    s->play();
    // Two full rounds of 0.5 seconds and 0.2 of a third, so the position must have wrapped to stay
    // below the clip length.
    Engine::runSeconds(1.2);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_LT(s->time(), 0.5f);
}

TEST_F(AudioTest, PlayRestartsStopAndPauseHoldAndDisablingStops) {
    AudioSource* s = source(tone(1));
    s->play();
    Engine::runSeconds(0.5);
    s->play();  // the horn pressed again: from the start
    EXPECT_EQ(s->time(), 0.0f);
    Engine::runSeconds(0.3);
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    // The wait is longer than the whole clip, so a pause that let time run on would end the sound.
    Engine::runSeconds(2);
    s->unPause();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.3f, 0.02f);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    s->play();
    s->gameObject()->setActive(false);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabled) {
    auto* o = SceneObject::create("Radio");
    // Switched off before the source is added, so that the clip and playOnAwake are set by the
    // time it is first enabled.
    o->setActive(false);
    auto* s = o->addComponent<AudioSource>();
    s->clip = AudioClips::get("music");
    s->playOnAwake = true;
    s->loop = true;
    EXPECT_FALSE(s->isPlaying());
    o->setActive(true);
    EXPECT_TRUE(s->isPlaying());
}

// Generated clips are made the first time a device reads them: headless (the null device)
// they play out in time without ever being made.
TEST_F(AudioTest, AGeneratedClipIsMadeOnlyWhenItsSamplesAreRead) {
    int made = 0;
    // 4000 frames at 8000 per second on one channel: the length of 0.5 seconds is known without
    // running the generator.
    AudioClipPtr clip = AudioClip::generated("chime", 4000, 8000, 1, [&made] {
        ++made;
        return std::vector<float>(3000, 2.0f);  // short and too loud: padded and clamped
    });
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    auto* s = SceneObject::create("Bell")->addComponent<AudioSource>();
    s->clip = clip;
    s->play();
    Engine::runFrames(12);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GT(s->time(), 0.15f);
    Engine::runFrames(30);
    EXPECT_FALSE(s->isPlaying()) << "it ends on time without its samples";
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(clip->samplesMade());
    // This first read runs the generator. Its 3000 values of 2.0 become 1.0, and the last 1000
    // frames are filled with 0.
    ASSERT_EQ(clip->samples().size(), 4000u);
    EXPECT_EQ(clip->samples()[0], 1.0f);
    EXPECT_EQ(clip->samples()[3999], 0.0f);
    clip->samples();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(AudioClip::generated("bad", 10, 500, 1, [] { return std::vector<float>{}; }));
}

TEST_F(AudioTest, EveryGeneratedSoundIsThereAndAudible) {
    for (const auto& name : AudioClips::names()) {
        AudioClipPtr c = AudioClips::get(name);
        ASSERT_TRUE(c) << name;
        EXPECT_GT(c->length(), 0.02f) << name;
        float peak = 0;
        for (float v : c->samples()) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << name;
        EXPECT_LE(peak, 1.0f) << name;
    }
    EXPECT_EQ(AudioClips::get("horn"), AudioClips::get("horn")) << "generated once and shared";
    EXPECT_EQ(AudioClips::get("kazoo"), nullptr);
    EXPECT_LT(AudioClips::enginePitch(0), AudioClips::enginePitch(60));
    // The pitch grows with the argument but has a ceiling, which a value as large as 1000 must not
    // pass.
    EXPECT_LE(AudioClips::enginePitch(1000), 2.2f);
}

TEST_F(AudioTest, AClipRejectsAnUnusableFormat) {
    EXPECT_FALSE(AudioClip::fromSamples("x", {0, 0, 0}, 22050, 2));  // not whole frames
    EXPECT_FALSE(AudioClip::fromSamples("x", {0}, 10, 1));
    // Bad sample values do not reject the clip: 2.0 is clamped to 1 and NaN becomes 0.
    AudioClipPtr c = AudioClip::fromSamples("x", {2.0f, std::nanf("")}, 22050, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples(), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_STREQ(Audio::deviceName(), "null");
}
