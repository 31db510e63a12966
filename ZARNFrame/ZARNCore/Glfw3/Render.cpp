// Render.cpp: replays the render-side command list with fixed-function OpenGL.
#include "ZARN_glfw3.h"

#include <GLFW/glfw3.h>

void ZARNSys::SysInitDrawState() {}

void ZARNSys::ContextCreated() {}

void ZARNSys::RenderSys(float overscan)
{
    (void)overscan;
    int fw = 0, fh = 0;
    Devices::FramebufferSize(&fw, &fh);
    if (fw > 0 && fh > 0) {
        FramebufferWidth = fw;
        FramebufferHeight = fh;
    }
    FramebufferAspect = FramebufferHeight > 0 ? (float)FramebufferWidth / (float)FramebufferHeight : 1.0f;
    OverscanScaleX = OverscanScaleY = 1.0f;
    if (window == nullptr) return;
    glViewport(0, 0, FramebufferWidth, FramebufferHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapInterval(1);
    glfwSwapBuffers(window);
    glfwPollEvents();
}
