// Synth.h: the few voices the sound effects and the music are made of.
//
// Square waves are band-limited with PolyBLEP so high notes stay clean; noise is a fixed LFSR so
// every run gives the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

inline float PolyBlep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// One oscillator with a running phase (0..1).
struct Osc {
    double phase = 0;
    // square of the given duty (0..1), swinging 2 from low to high around a zero mean
    float Square(float freq, float duty, int rate)
    {
        float dt = freq / rate;
        float t = float(phase);
        float v = t < duty ? 1.0f : -1.0f;
        v += PolyBlep(t, dt);
        float t2 = t - duty;
        if (t2 < 0) t2 += 1.0f;
        v -= PolyBlep(t2, dt);
        Advance(dt);
        // a narrow pulse is not centred on zero; remove its mean so notes start and stop cleanly
        return v - (2.0f * duty - 1.0f);
    }
    float Triangle(float freq, int rate)
    {
        float t = float(phase);
        Advance(freq / rate);
        return 4.0f * std::fabs(t - 0.5f) - 1.0f;
    }
    float Sine(float freq, int rate)
    {
        float t = float(phase);
        Advance(freq / rate);
        return std::sin(t * 6.2831853f);
    }
    void Advance(double dt)
    {
        phase += dt;
        phase -= std::floor(phase);
    }
};

// 15-bit LFSR noise, the classic hiss; Next returns -1 or 1, changing at the given rate.
struct Noise {
    uint32_t reg = 0x4A5Bu;
    double acc = 0;
    float value = 1;
    float Next(float freq, int rate)
    {
        acc += freq / rate;
        while (acc >= 1.0) {
            acc -= 1.0;
            uint32_t bit = (reg ^ (reg >> 1)) & 1u;
            reg = (reg >> 1) | (bit << 14);
            value = (reg & 1u) ? 1.0f : -1.0f;
        }
        return value;
    }
};

// One-pole low-pass, for softening noise.
struct LowPass {
    float y = 0;
    float Run(float x, float cutoff, int rate)
    {
        float a = 1.0f - std::exp(-6.2831853f * cutoff / rate);
        y += a * (x - y);
        return y;
    }
};

inline float MidiFreq(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

}  // namespace assetgen
