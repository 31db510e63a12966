// Log.cpp: the numbered log on standard output, the platform's scratch formatter and the user name.
//
// Every log line of the program, the core's and the platform's, goes through Debuglog, so the
// numbering is one sequence.
#include "ZARN_glfw3.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int DebugMessages = 0;
char TempstrSys[1024];

void ZARNSys::Debuglog(const char* msg)
{
    DebugMessages++;
    printf("% 8i> %s\n", DebugMessages, msg);
    fflush(stdout);
}

char* ZARNSys::fstrSys(const char* fmt, ...)
{
    memset(TempstrSys, 0, 1023);
    va_list args;
    va_start(args, fmt);
    vsnprintf(TempstrSys, sizeof TempstrSys, fmt, args);  // a longer result is cut
    va_end(args);
    return TempstrSys;
}

std::string ZARNSys::SystemUsername() { return "Enter Your Name"; }
