// EmptyWindow: the reference the title-page figures are read against, an 800 x 600 GLFW window
// that only clears at 60 frames a second, optionally with an OpenAL device and context open.
//
// Usage: bench_EmptyWindow [--audio]   (needs DISPLAY; runs until killed)
// Xvfb has no vsync, so the frames are paced by sleeping to the next 60 Hz tick, as a display
// with vsync would pace them.
#include <GLFW/glfw3.h>
#ifdef __APPLE__
#include <OpenAL/al.h>
#include <OpenAL/alc.h>
#else
#include <AL/al.h>
#include <AL/alc.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    bool audio = argc > 1 && strcmp(argv[1], "--audio") == 0;
    if (!glfwInit()) {
        fprintf(stderr, "no GLFW\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* w = glfwCreateWindow(800, 600, "Empty", nullptr, nullptr);
    if (!w) {
        fprintf(stderr, "no window\n");
        return 1;
    }
    glfwMakeContextCurrent(w);
    ALCdevice* dev = nullptr;
    ALCcontext* ctx = nullptr;
    if (audio) {
        dev = alcOpenDevice(nullptr);
        ctx = dev ? alcCreateContext(dev, nullptr) : nullptr;
        if (ctx) alcMakeContextCurrent(ctx);
    }
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(16667);
    auto next = Clock::now();
    while (!glfwWindowShouldClose(w)) {
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapInterval(1);
        glfwSwapBuffers(w);
        glfwPollEvents();
        next += frame;
        std::this_thread::sleep_until(next);
    }
    if (ctx) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(ctx);
    }
    if (dev) alcCloseDevice(dev);
    glfwTerminate();
    return 0;
}
