// Clock.cpp: the Clock seam: the wall clock and sleeping, real or manual.
//
// Everything that reads time goes through here, so a test can switch to a clock that moves only
// when told to and check every cadence rule exactly.
#include "ZARNSeams.h"

#include <unistd.h>

#include <ctime>

namespace Clock {

static bool manual = false;
static int64_t manualMs = 0;

void UseManual(bool on) { manual = on; }
bool IsManual() { return manual; }
void Set(int64_t wallMs) { manualMs = wallMs; }
void Advance(int64_t ms) { manualMs += ms; }

void Now(struct timeval* tv)
{
    if (!manual) {
        gettimeofday(tv, nullptr);
        return;
    }
    int64_t ms = manualMs;
    int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    tv->tv_sec = (time_t)sec;
    tv->tv_usec = (suseconds_t)((ms - sec * 1000) * 1000);
}

void Sleep(int ms)
{
    if (manual) {
        manualMs += ms;
        return;
    }
    if (ms > 0) usleep((useconds_t)ms * 1000);
}

}  // namespace Clock
