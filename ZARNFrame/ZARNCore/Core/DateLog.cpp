// DateLog.cpp: local date and time readings and the core's log calls, which the platform writes.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"
#include "ZARNSeams.h"

#include <ctime>

static struct tm LocalNow()
{
    struct timeval tv;
    Clock::Now(&tv);
    time_t t = tv.tv_sec;
    struct tm out;
    localtime_r(&t, &out);
    return out;
}

int ZARNCore::Date_Day() { return LocalNow().tm_mday; }
int ZARNCore::Date_Month() { return LocalNow().tm_mon + 1; }
int ZARNCore::Date_Year() { return LocalNow().tm_year + 1900; }
int ZARNCore::Time_Hour() { return LocalNow().tm_hour; }
int ZARNCore::Time_Minute() { return LocalNow().tm_min; }
int ZARNCore::Time_Second() { return LocalNow().tm_sec; }

// Each text reads the fields in its own order; that order is part of the behaviour, since a
// reading that straddles a second boundary can mix two seconds.
std::string ZARNCore::Date_str()
{
    int y = Date_Year(), m = Date_Month(), d = Date_Day();
    return fstr("%02i/%02i/%i", d, m, y);
}

std::string ZARNCore::Time_str()
{
    int s = Time_Second(), mi = Time_Minute(), h = Time_Hour();
    return fstr("%02i:%02i:%02i", h, mi, s);
}

std::string ZARNCore::DateTime_str()
{
    int s = Time_Second(), mi = Time_Minute(), h = Time_Hour();
    int y = Date_Year(), m = Date_Month(), d = Date_Day();
    return fstr("%02i/%02i/%i %02i:%02i:%02i", d, m, y, h, mi, s);
}

std::string ZARNCore::DateTime_file()
{
    int s = Time_Second(), mi = Time_Minute(), h = Time_Hour();
    int y = Date_Year(), m = Date_Month(), d = Date_Day();
    return fstr("%02i-%02i-%i_%02i-%02i-%02i", d, m, y, h, mi, s);
}

std::string ZARNCore::DateTime_fileb()
{
    int s = Time_Second(), mi = Time_Minute(), h = Time_Hour();
    int d = Date_Day(), m = Date_Month(), y = Date_Year();
    return fstr("%i-%02i-%02i_%02i-%02i-%02i", y, m, d, h, mi, s);
}

int ZARNCore::Print(const char* msg) { ASys.Debuglog(msg); return 1; }
int ZARNCore::Debuglog(const char* msg) { ASys.Debuglog(msg); return 1; }
int ZARNCore::DebugLog(const char* msg) { ASys.Debuglog(msg); return 1; }
int ZARNCore::Debug(const char* msg) { ASys.Debuglog(msg); return 1; }

std::string ZARNCore::MyName() { return ASys.SystemUsername(); }
