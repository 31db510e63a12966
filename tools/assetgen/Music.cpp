// Music.cpp: "overworld", the looping tune of a run, and its Ogg Vorbis encoding.
//
// 24 bars in C major at 140 beats a minute (41 s): a tune over I-V-vi-IV, the same again with a
// higher ending, then a bridge that leads back to the top. The piece is rendered into a buffer
// exactly one loop long and every note or echo that rings past the end is folded back onto the
// start, so the last sample runs straight into the first.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <vorbis/vorbisenc.h>

#include "AssetGen.h"
#include "Synth.h"

namespace assetgen {

namespace {

// Builds the tune by adding four parts into one stereo Bus, then writes it as Vorbis. MakeMusic
// runs Lead, Arp, Bass and Drums, which place their samples on a shared grid of sixteenth steps;
// Lead also fills a mono buffer from which the echo is mixed afterwards. Bus::Add and that buffer
// wrap positions round the loop length, which is what makes the end meet the start. The finished
// mix is scaled to a fixed peak and interleaved, the layout WriteOgg expects.
constexpr int kStep = 4725;  // samples per sixteenth note: 44100 * 60 / (140 * 4)
constexpr int kBars = 24;
constexpr int kSteps = kBars * 16;
constexpr size_t kLoop = size_t(kSteps) * kStep;

struct Bus {
    std::vector<float> l = std::vector<float>(kLoop), r = std::vector<float>(kLoop);
    // The two gains squared add up to 1, so a sound keeps its power wherever it is placed; pan 0
    // gives 0.707 on both sides. A pan outside -1..1 would take the root of a negative number.
    void Add(size_t i, float v, float pan)  // pan -1 left .. 1 right
    {
        i %= kLoop;
        l[i] += v * std::sqrt(0.5f * (1 - pan));
        r[i] += v * std::sqrt(0.5f * (1 + pan));
    }
};

// The name must start with a capital A to G, since the letter indexes the table directly; only #
// is understood as an accidental. E5 gives 4 + 12 * (5 + 1) = 76, and C4 gives 60.
int NoteNumber(const std::string& n)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int k = base[n[0] - 'A'];
    size_t i = 1;
    if (i < n.size() && n[i] == '#') k++, i++;
    return k + 12 * (std::atoi(n.c_str() + i) + 1);
}

// "E5:2 G5:2 -:4 ..." : note (or - for a rest) and length in sixteenths
struct Note {
    int step, len, midi;
};
// Counts steps from the start of the bar, so a wrong length in one bar cannot shift the next. The
// lengths are not checked: they should add up to 16, and each entry needs its colon. "E5:2 G5:2
// C6:4" puts notes at steps 0, 2 and 4 of the bar.
void ParseBar(const char* text, int bar, std::vector<Note>& out)
{
    std::string s(text);
    int step = bar * 16;
    size_t p = 0;
    while (p < s.size()) {
        while (p < s.size() && s[p] == ' ') p++;
        if (p >= s.size()) break;
        size_t colon = s.find(':', p), end = s.find(' ', p);
        if (end == std::string::npos) end = s.size();
        std::string name = s.substr(p, colon - p);
        int len = std::atoi(s.substr(colon + 1, end - colon - 1).c_str());
        if (name != "-") out.push_back({step, len, NoteNumber(name)});
        step += len;
        p = end;
    }
}

const char* const kTune[kBars] = {
    // A
    "E5:2 G5:2 C6:4 B5:2 C6:2 D6:4", "B5:4 G5:4 D5:4 G5:4", "C6:2 B5:2 A5:4 E5:4 A5:2 B5:2", "C6:6 A5:2 F5:4 -:4",
    "E5:2 G5:2 C6:4 E6:4 D6:2 C6:2", "D6:4 B5:2 G5:2 B5:4 D6:4", "C6:2 A5:2 F5:2 A5:2 C6:4 E6:4", "D6:8 -:4 G5:2 A5:2",
    // A again, higher ending
    "E5:2 G5:2 C6:4 B5:2 C6:2 D6:4", "B5:4 G5:4 D5:4 G5:4", "C6:2 B5:2 A5:4 E5:4 A5:2 B5:2", "C6:6 A5:2 F5:4 -:4",
    "E5:2 G5:2 C6:4 E6:4 D6:2 C6:2", "D6:4 B5:2 G5:2 B5:4 D6:4", "A5:2 C6:2 F6:4 E6:2 D6:2 C6:4", "B5:4 D6:4 G6:8",
    // bridge
    "F5:4 A5:4 D6:6 C6:2", "B5:4 G5:4 D6:8", "E6:4 D6:2 C6:2 G5:8", "A5:4 C6:4 E6:4 C6:4",
    "F6:4 E6:2 D6:2 C6:4 A5:4", "B5:4 C6:2 D6:2 G6:8", "E6:2 D6:2 C6:2 D6:2 E6:4 G6:4", "G6:6 F6:2 E6:2 D6:2 B5:4",
};

// chord roots (MIDI, bass octave) and whether the chord is minor
struct Chord {
    int root;
    bool minor;
};
const Chord kChords[kBars] = {
    {36, false}, {43, false}, {45, true}, {41, false}, {36, false}, {43, false}, {41, false}, {43, false},
    {36, false}, {43, false}, {45, true}, {41, false}, {36, false}, {43, false}, {41, false}, {43, false},
    {38, true},  {43, false}, {36, false}, {45, true}, {41, false}, {43, false}, {36, false}, {43, false},
};

// Level of a note t seconds after its start. After len the curve is multiplied by a straight ramp
// down to 0 at len + release, so callers render that much longer than len. With attack 0.006,
// decay 0.1 and sustain 0.7, the level at 0.056 s is 1 - 0.3 * 0.5 = 0.85.
float Adsr(float t, float len, float attack, float decay, float sustain, float release)
{
    float v;
    if (t < attack)
        v = t / attack;
    else if (t < attack + decay)
        v = 1 - (1 - sustain) * (t - attack) / decay;
    else
        v = sustain;
    if (t > len) v *= std::max(0.0f, 1 - (t - len) / release);
    return v;
}

void Lead(Bus& m, std::vector<float>& echoSend)
{
    std::vector<Note> notes;
    for (int b = 0; b < kBars; b++) ParseBar(kTune[b], b, notes);
    for (const Note& n : notes) {
        Osc o;
        float len = n.len * kStep / float(kRate) * 0.92f, rel = 0.05f;
        size_t start = size_t(n.step) * kStep, count = size_t((len + rel) * kRate);
        float f0 = MidiFreq(float(n.midi));
        for (size_t i = 0; i < count; i++) {
            float t = float(i) / kRate;
            // Vibrato of 0.4% sets in after 0.18 s; measuring the sine from that moment starts it
            // at zero, so the pitch does not jump.
            float vib = t > 0.18f ? 0.004f * std::sin((t - 0.18f) * 2 * kPi * 5.5f) : 0.0f;
            float v = o.Square(f0 * (1 + vib), 0.25f, kRate) * Adsr(t, len, 0.006f, 0.1f, 0.7f, rel) * 0.2f;
            m.Add(start + i, v, 0.15f);
            echoSend[(start + i) % kLoop] += v;
        }
    }
}

// Plays up and down the chord of the bar, with the second half of every eight steps an octave
// higher: root 36 major gives 60, 64, 67, 64, 72, 76, 79, 76.
void Arp(Bus& m)
{
    for (int s = 0; s < kSteps; s++) {
        const Chord& c = kChords[s / 16];
        int tones[3] = {0, c.minor ? 3 : 4, 7};
        static const int order[4] = {0, 1, 2, 1};
        int midi = c.root + 24 + tones[order[s % 4]] + ((s % 8) >= 4 ? 12 : 0);
        Osc o;
        float f = MidiFreq(float(midi));
        size_t start = size_t(s) * kStep;
        for (size_t i = 0; i < size_t(kStep * 1.5); i++) {
            float t = float(i) / kRate;
            m.Add(start + i, o.Square(f, 0.125f, kRate) * std::exp(-t / 0.05f) * 0.06f, -0.45f);
        }
    }
}

void Bass(Bus& m)
{
    // root, octave, fifth, octave; a minor chord walks down through its seventh at the end
    static const int pattern[8] = {0, 12, 7, 12, 0, 12, 7, 7};
    for (int e = 0; e < kSteps / 2; e++) {
        const Chord& c = kChords[e / 8];
        int offset = pattern[e % 8];
        if (e % 8 == 7 && c.minor) offset = 10;
        Osc o;
        float f = MidiFreq(float(c.root + offset));
        float len = 2 * kStep / float(kRate) * 0.8f;
        size_t start = size_t(e) * 2 * kStep;
        // Hold and release together take 0.191 s of the 0.214 s between notes, so the bass never
        // overlaps itself.
        for (size_t i = 0; i < size_t((len + 0.02f) * kRate); i++) {
            float t = float(i) / kRate;
            m.Add(start + i, o.Triangle(f, kRate) * Adsr(t, len, 0.004f, 0.08f, 0.8f, 0.02f) * 0.34f, 0.0f);
        }
    }
}

void Drums(Bus& m)
{
    // One noise source serves all the snares and hats, so adding or lengthening a hit changes the
    // noise the later ones draw.
    Noise n;
    for (int s = 0; s < kSteps; s++) {
        int bar = s / 16, st = s % 16;
        // The last four steps of bars 7, 15 and 23, counted from 0, are snare hits that grow from
        // 0.13 to 0.22.
        bool fill = (bar % 8 == 7) && st >= 12;
        bool kick = st == 0 || st == 8 || st == 10;
        bool snare = st == 4 || st == 12 || fill;
        bool hat = st % 2 == 0 && !snare;
        bool open = st == 14 && !fill;
        size_t start = size_t(s) * kStep;
        if (kick) {
            Osc o;
            for (size_t i = 0; i < size_t(0.2f * kRate); i++) {
                float t = float(i) / kRate;
                float f = 45 + 110 * std::exp(-t / 0.03f);
                m.Add(start + i, o.Sine(f, kRate) * std::exp(-t / 0.09f) * 0.55f, 0.0f);
            }
        }
        if (snare) {
            Osc body;
            LowPass lp;
            float amp = fill ? 0.13f + 0.03f * (st - 12) : 0.2f;
            for (size_t i = 0; i < size_t(0.16f * kRate); i++) {
                float t = float(i) / kRate;
                float x = n.Next(18000, kRate);
                float hiss = x - lp.Run(x, 1500, kRate);
                float tone = body.Triangle(190 - 40 * t, kRate) * std::exp(-t / 0.03f);
                m.Add(start + i, (hiss * std::exp(-t / 0.05f) + tone * 0.6f) * amp, -0.1f);
            }
        }
        if (hat || open) {
            LowPass lp;
            float decay = open ? 0.09f : 0.022f;
            for (size_t i = 0; i < size_t(decay * 5 * kRate); i++) {
                float t = float(i) / kRate;
                float x = n.Next(30000, kRate);
                float hiss = x - lp.Run(x, 7000, kRate);
                m.Add(start + i, hiss * std::exp(-t / decay) * 0.07f, 0.35f);
            }
        }
    }
}

}  // namespace

std::vector<float> MakeMusic()
{
    Bus m;
    std::vector<float> echoSend(kLoop);
    Lead(m, echoSend);
    Arp(m);
    Bass(m);
    Drums(m);
    // a dotted-eighth echo of the tune, on the other side; taken around the loop
    const size_t d = 3 * kStep;
    for (size_t i = 0; i < kLoop; i++) {
        // Adding kLoop before subtracting keeps the unsigned index from going below zero; at i = 0
        // the first tap reads three steps before the end of the loop. The taps lie 14175 and 28350
        // samples back, and the echo is not fed into echoSend, so there are exactly two repeats.
        float e = 0.28f * echoSend[(i + kLoop - d) % kLoop] + 0.12f * echoSend[(i + 2 * kLoop - 2 * d) % kLoop];
        m.Add(i, e, -0.5f);
    }
    float peak = 0;
    for (size_t i = 0; i < kLoop; i++) peak = std::max({peak, std::fabs(m.l[i]), std::fabs(m.r[i])});
    // One gain for both channels keeps the stereo balance; a silent mix is left as it is, avoiding
    // a division by zero.
    float g = peak > 0 ? 0.89f / peak : 1.0f;
    std::vector<float> out(kLoop * 2);
    for (size_t i = 0; i < kLoop; i++) {
        out[2 * i] = m.l[i] * g;
        out[2 * i + 1] = m.r[i] * g;
    }
    return out;
}

// Returns true only if every page and the final close succeeded; after a failed write the encoder
// still runs to the end, but writes nothing more.
bool WriteOgg(const std::string& path, const std::vector<float>& stereo, int rate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, rate, 0.4f) != 0) {
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Overworld");
    vorbis_comment_add_tag(&vc, "ARTIST", "the Wumplet team");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x57554D50);  // a fixed serial number keeps the file the same every run
    ogg_packet hdr, hdrComm, hdrCode;
    vorbis_analysis_headerout(&vd, &vc, &hdr, &hdrComm, &hdrCode);
    // A Vorbis stream starts with these three header packets in this order, and the flush that
    // follows ends their page so that audio begins on a fresh one.
    ogg_stream_packetin(&os, &hdr);
    ogg_stream_packetin(&os, &hdrComm);
    ogg_stream_packetin(&os, &hdrCode);
    ogg_page og;
    bool ok = true;
    auto writePage = [&](const ogg_page& p) {
        ok = ok && std::fwrite(p.header, 1, size_t(p.header_len), f) == size_t(p.header_len);
        ok = ok && std::fwrite(p.body, 1, size_t(p.body_len), f) == size_t(p.body_len);
    };
    while (ogg_stream_flush(&os, &og)) writePage(og);

    const size_t frames = stereo.size() / 2, chunk = 4096;
    ogg_packet op;
    for (size_t pos = 0;; pos += chunk) {
        // 1,814,400 frames give 442 full chunks, one of 3968, and then a pass with n = 0 that
        // tells the encoder to finish.
        size_t n = pos < frames ? std::min(chunk, frames - pos) : 0;
        if (n) {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; i++) {
                buf[0][i] = stereo[2 * (pos + i)];
                buf[1][i] = stereo[2 * (pos + i) + 1];
            }
        }
        vorbis_analysis_wrote(&vd, int(n));  // 0 marks the end of the stream
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) writePage(og);
            }
        }
        if (!n) break;
    }
    while (ogg_stream_flush(&os, &og)) writePage(og);
    // Torn down in reverse order of dependence: the block and encoder state refer to vi, so it is
    // cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0 && ok;
}

}  // namespace assetgen
