// Sound.cpp: the eleven sound effects and the WAVE writer.
//
// Each effect is a short sum of enveloped square, triangle and noise voices. They are normalised
// to the same peak, faded in and out over a few milliseconds so they start and stop without a
// click, and stored as 16-bit mono PCM.

#include <algorithm>
#include <functional>

#include "AssetGen.h"
#include "SoundNumbers.h"
#include "Synth.h"

namespace assetgen {

namespace {

// Finish scales the loudest sample to this level before fading, so that sample would be stored as
// 0.8 x 32767, or 26214.
constexpr float kPeak = 0.8f;

using Voice = std::function<float(float t, int i)>;

// Calls the voice once per sample in rising time order. Voices capture oscillators, noise and
// filters by reference and advance them on each call, so skipping or reordering samples would
// change the sound.
std::vector<float> Render(float seconds, const Voice& v)
{
    std::vector<float> out(size_t(seconds * kRate));
    for (size_t i = 0; i < out.size(); i++) out[i] = v(float(i) / kRate, int(i));
    return out;
}

// attack, then exponential decay with the given time constant
float Env(float t, float attack, float decay)
{
    if (t < 0) return 0;
    // With an attack of zero this branch is never taken, so the division cannot hit zero.
    if (t < attack) return t / attack;
    // The decay is a time constant, not a length: the level is down to about 37% one decay after
    // the attack and never quite reaches zero.
    return std::exp(-(t - attack) / decay);
}

// Works in place. Scaling comes first so that the peak is measured on the unfaded signal, and the
// fades then only lower samples.
void Finish(std::vector<float>& s)
{
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    // A silent or empty buffer has no peak to divide by and is left as it is.
    if (peak > 0)
        for (float& v : s) v *= kPeak / peak;
    // Capping both fades at the buffer length keeps the two loops below inside a very short
    // effect.
    size_t fadeIn = std::min(s.size(), size_t(kRate * 0.002f)), fadeOut = std::min(s.size(), size_t(kRate * 0.012f));
    for (size_t i = 0; i < fadeIn; i++) s[i] *= float(i) / fadeIn;
    // Runs backwards from the end: i = 0 hits the last sample and makes it exactly zero.
    for (size_t i = 0; i < fadeOut; i++) s[s.size() - 1 - i] *= float(i) / fadeOut;
}

std::vector<float> MenuPop()
{
    Osc o;
    return Render(0.09f, [&](float t, int) {
        // The pitch climbs from 700 to 1400 Hz in the first 30 ms, then holds.
        float f = 700 + 700 * std::min(1.0f, t / 0.03f);
        return o.Triangle(f, kRate) * Env(t, 0.003f, 0.03f);
    });
}

std::vector<float> Kick()
{
    Osc o;
    Noise n;
    LowPass lp;
    return Render(0.18f, [&](float t, int) {
        // Starts at 350 Hz and falls quickly towards 90 Hz, which gives the thump its punch.
        float f = 90 + 260 * std::exp(-t / 0.025f);
        float thump = o.Square(f, 0.5f, kRate) * Env(t, 0.002f, 0.05f);
        float hit = lp.Run(n.Next(12000, kRate), 3500, kRate) * Env(t, 0.001f, 0.018f);
        return thump * 0.6f + hit * 1.2f;
    });
}

std::vector<float> Jump()
{
    Osc o;
    return Render(0.22f, [&](float t, int) {
        // Rises 1.4 octaves in 0.16 s, from 260 to about 686 Hz; the min holds the top pitch for
        // the rest of the sound.
        float f = 260 * std::pow(2.0f, std::min(t, 0.16f) / 0.16f * 1.4f);
        f *= 1 + 0.01f * std::sin(t * 2 * kPi * 30);
        return o.Square(f, 0.25f, kRate) * Env(t, 0.004f, 0.09f);
    });
}

// a springy squish: a falling triangle and a bright blip; it climbs with the combo's pitch
std::vector<float> Stomp()
{
    Osc a, b;
    return Render(0.2f, [&](float t, int) {
        float f1 = 180 + 420 * std::exp(-t / 0.03f);
        float squish = a.Triangle(f1, kRate) * Env(t, 0.002f, 0.06f);
        // The second oscillator is not run during the first 40 ms, and its envelope is shifted by
        // the same delay so the blip has its own attack.
        float blip = t > 0.04f ? b.Square(988, 0.5f, kRate) * Env(t - 0.04f, 0.002f, 0.05f) : 0;
        return squish + 0.35f * blip;
    });
}

std::vector<float> Death()
{
    Osc a, b;
    return Render(1.1f, [&](float t, int) {
        // Slides down 36 semitones, three octaves from note 79 to 43, over 0.95 s and stays there
        // while the envelope dies away.
        float note = 79 - 36 * std::min(1.0f, t / 0.95f);
        float f = MidiFreq(note) * (1 + 0.03f * std::sin(t * 2 * kPi * 9));
        float lead = a.Square(f, 0.125f, kRate);
        float low = b.Triangle(f * 0.5f, kRate);
        return (lead * 0.6f + low * 0.5f) * Env(t, 0.005f, 0.6f);
    });
}

std::vector<float> Blast()
{
    Osc rumble;
    Noise n;
    LowPass lp1, lp2;
    return Render(1.4f, [&](float t, int) {
        float cutoff = 200 + 5000 * std::exp(-t / 0.12f);
        // Two filters in series with the same falling cutoff dull the noise more steeply than one
        // would.
        float hiss = lp2.Run(lp1.Run(n.Next(22000, kRate), cutoff, kRate), cutoff, kRate);
        float boom = rumble.Sine(35 + 60 * std::exp(-t / 0.08f), kRate);
        return hiss * 1.6f * Env(t, 0.002f, 0.35f) + boom * Env(t, 0.004f, 0.4f);
    });
}

// an arpeggio of square notes with a triangle doubling an octave down
std::vector<float> Arpeggio(const std::vector<float>& notes, float step, float tail, float duty)
{
    Osc a, b;
    float len = step * notes.size() + tail;
    return Render(len, [&](float t, int) {
        // Past the last step the index stays on the final note, which rings through the tail: with
        // five notes of 0.05 s, t = 0.32 gives 6, held to 4. An empty list would make size() - 1
        // wrap round, so callers must pass at least one note.
        size_t k = std::min(notes.size() - 1, size_t(t / step));
        float local = t - k * step;
        // Inner notes decay within about a step; the last one takes its decay from the tail
        // instead.
        float env = k + 1 < notes.size() ? Env(local, 0.003f, step * 0.8f) : Env(local, 0.003f, tail * 0.45f);
        float f = MidiFreq(notes[k]);
        return (a.Square(f, duty, kRate) * 0.55f + b.Triangle(f * 0.5f, kRate) * 0.45f) * env;
    });
}

std::vector<float> ShieldLost()
{
    std::vector<float> s = Arpeggio({96, 91, 88, 84, 79}, 0.05f, 0.25f, 0.25f);
    Noise n;
    LowPass lp;
    for (size_t i = 0; i < s.size(); i++) {
        float t = float(i) / kRate;
        float crack = (n.Next(16000, kRate) - lp.Run(n.value, 4000, kRate)) * Env(t, 0.001f, 0.06f);
        s[i] += crack * 0.7f;
    }
    return s;
}

// the start-up jingle: a quick run up and a held chord
std::vector<float> Jingle()
{
    struct N {
        float at, len, note;
    };
    // The last three entries share a start time and form the chord.
    const N notes[] = {{0.00f, 0.11f, 67}, {0.11f, 0.11f, 72}, {0.22f, 0.11f, 76}, {0.33f, 0.11f, 79},
                       {0.46f, 0.80f, 84}, {0.46f, 0.80f, 76}, {0.46f, 0.80f, 48}};
    // One oscillator per note, because earlier notes are still fading when later ones start and
    // each must keep its own phase.
    std::vector<Osc> osc(std::size(notes));
    return Render(1.45f, [&](float t, int) {
        float v = 0;
        for (size_t k = 0; k < std::size(notes); k++) {
            const N& n = notes[k];
            if (t < n.at) continue;
            float local = t - n.at;
            // The note length sets only the decay speed; nothing cuts a note off at its end.
            float env = Env(local, 0.004f, n.len * 0.55f);
            float f = MidiFreq(n.note) * (local > 0.15f ? 1 + 0.006f * std::sin(local * 2 * kPi * 6) : 1.0f);
            // Notes below 60, here just the 48, become a triangle bass; the others are thin square
            // waves.
            v += (n.note < 60 ? osc[k].Triangle(f, kRate) * 0.9f : osc[k].Square(f, 0.25f, kRate) * 0.45f) * env;
        }
        return v;
    });
}

std::vector<float> Confirm() { return Arpeggio({76, 83}, 0.055f, 0.09f, 0.5f); }

std::vector<float> Move()
{
    Osc o;
    return Render(0.05f, [&](float t, int) { return o.Square(1320, 0.25f, kRate) * Env(t, 0.001f, 0.012f); });
}

}  // namespace

// Pairs each id with its samples, then levels them all in one pass, so the mixing weights inside
// an effect matter only relative to each other.
std::vector<Sound> MakeSounds()
{
    std::vector<Sound> all = {
        {SoundMenuPop, MenuPop()},
        {SoundKick, Kick()},
        {SoundJump, Jump()},
        {SoundStomp, Stomp()},
        {SoundDeath, Death()},
        {SoundBlast, Blast()},
        {SoundShieldGained, Arpeggio({72, 76, 79, 84, 88}, 0.055f, 0.3f, 0.25f)},
        {SoundShieldLost, ShieldLost()},
        {SoundJingle, Jingle()},
        {SoundConfirm, Confirm()},
        {SoundMove, Move()},
    };
    for (Sound& s : all) Finish(s.samples);
    return all;
}

// Writes the low byte first whatever the host's byte order, as RIFF requires.
static void Put32(std::vector<unsigned char>& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}
static void Put16(std::vector<unsigned char>& b, uint16_t v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
static void PutTag(std::vector<unsigned char>& b, const char* t)
{
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)t[i]);
}

std::vector<unsigned char> WaveBytes(const std::vector<float>& samples, int channels, int rate)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<unsigned char> b;
    b.reserve(44 + dataBytes);
    PutTag(b, "RIFF");
    // Counts the bytes after this field: the 44-byte header less the first 8, plus the data.
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);  // integer PCM
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate * channels * 2));
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    for (float v : samples) {
        // Clamping first keeps the result within -32767 to 32767, so the narrowing below cannot
        // wrap.
        long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        Put16(b, uint16_t(int16_t(q)));
    }
    return b;
}

}  // namespace assetgen
