// MusicRefillBench.cpp: processor cost of one music refill, the most a MusicHandler call can do.
//
// An Ogg refill decodes 16384 samples (8192 stereo frames, 186 ms at 44.1 kHz) and uploads them; a
// WAV refill reads and uploads 16384 bytes. OpenAL runs on its null device, so the upload is real
// but nothing is heard. The fixture is ten seconds of a chord, encoded with oggenc.
#include "Glfw3/Internals.h"

#include <filesystem>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Dir;

void WriteChordWav(const std::string& path, double seconds)
{
    const int rate = 44100;
    long frames = (long)(rate * seconds);
    std::vector<short> pcm((size_t)frames * 2);
    for (long i = 0; i < frames; i++) {
        double t = (double)i / rate;
        double v = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                   0.15 * std::sin(2 * M_PI * 329.6 * t) + 0.05 * std::sin(2 * M_PI * 1760 * t);
        pcm[i * 2] = (short)(v * 32767);
        pcm[i * 2 + 1] = (short)(v * 0.8 * 32767);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    uint32_t bytes = (uint32_t)(pcm.size() * 2);
    fwrite("RIFF", 1, 4, f), u32(36 + bytes), fwrite("WAVEfmt ", 1, 8, f), u32(16);
    u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
    fwrite("data", 1, 4, f), u32(bytes);
    fwrite(pcm.data(), 2, pcm.size(), f);
    fclose(f);
}

// Takes every buffer back from the music source so the next refill has somewhere to go, without
// rewinding the stream.
void EmptyQueue()
{
    ALuint source = ALsource[31];
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    ALuint names[16];
    if (queued > 0 && queued <= 16) alSourceUnqueueBuffers(source, queued, names);
    ASys.MusicBufferTo = 0;
}

void Refill(benchmark::State& state, bool ogg)
{
    std::string path = Dir + (ogg ? "/chord.ogg" : "/chord.wav");
    if (ogg) ASys.PlayMusic_Ogg_Sys(path.c_str(), 1);
    else ASys.PlayMusic_Wav_Sys(path.c_str(), 1);
    if (ASys.MusicPlaying == 0) {
        state.SkipWithError("the stream did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        EmptyQueue();
        MusicBufferTick = -3;  // refill now, as while priming
        state.ResumeTiming();
        if (ogg) ASys.BufferMusic_Ogg_Sys();
        else ASys.BufferMusic_Wav_Sys();
    }
    ASys.StopMusicSys();
}

void BM_OggRefill(benchmark::State& state) { Refill(state, true); }
void BM_WavRefill(benchmark::State& state) { Refill(state, false); }

BENCHMARK(BM_OggRefill)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WavRefill)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    char tmpl[] = "/tmp/wumplet-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    Dir = tmpl;
    WriteChordWav(Dir + "/chord.wav", 10.0);
    std::string enc = "oggenc -Q -o '" + Dir + "/chord.ogg' '" + Dir + "/chord.wav'";
    if (system(enc.c_str()) != 0) {
        fprintf(stderr, "oggenc (vorbis-tools) is needed to make the fixture\n");
        return 1;
    }
    ASys.SysInitAudio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ASys.CloseAudio();
    std::error_code error;
    std::filesystem::remove_all(Dir, error);
    return error ? 1 : 0;
}
