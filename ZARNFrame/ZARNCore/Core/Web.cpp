// Web.cpp: the request path escaping of score exchanges, and handing an address to the browser.
//
// Characters that mean something in a URL or to a web script travel as marker words "*!X!*";
// the score server undoes them before anything else.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

static const char* MarkerWord(char c)
{
    switch (c) {
    case '&': return "*!A!*";
    case '\\': return "*!B!*";
    case '\'': return "*!C!*";
    case '`': return "*!D!*";
    case '"': return "*!E!*";
    case '/': return "*!F!*";
    case '>': return "*!G!*";
    case '#': return "*!H!*";
    case '^': return "*!I!*";
    case '{': return "*!J!*";
    case '}': return "*!K!*";
    case '<': return "*!L!*";
    case '|': return "*!M!*";
    case '%': return "*!P!*";
    case '?': return "*!Q!*";
    case '+': return "*!R!*";
    case '$': return "*!S!*";
    case ',': return "*!T!*";
    case ' ': return "*!U!*";
    default: return nullptr;
    }
}

std::string ZARNCore::EscapeURLData(const std::string& data)
{
    std::string escaped;
    for (char c : data) {
        int code = (signed char)c;
        if (code < 1) continue;  // bytes above 127 (and a stray zero) are left out
        const char* word = MarkerWord(c);
        if (word) escaped += word;
        else escaped += c;
    }
    return escaped;
}

std::string ZARNCore::GetURL(std::string host, std::string path, std::string data)
{
    ASys.URLData(host, path + EscapeURLData(data));
    return ASys.URLGrabbed;
}

// The address goes to xdg-open as one argument of a spawned process, never through a shell,
// so nothing in it can run as a command.
int ZARNCore::OpenBrowser(std::string url)
{
#if defined(__APPLE__) || defined(ZARN_MAC_SHELL)
    (void)url;
    return 0;
#else
    char program[] = "xdg-open";
    char* argv[] = {program, &url[0], nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
#endif
}
