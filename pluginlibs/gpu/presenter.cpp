/*
 * Shows pictures in a caller's SDL window through an OpenGL context and one texture, both owned
 * here. Each frame is uploaded to the texture and drawn as a single quad in a centred 4:3 area. A
 * non-null context_ means open; without it, presenting does nothing and a filter choice is only
 * remembered.
 */
#include "presenter.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace kivo::gpu {

Presenter::~Presenter() { close(); }

bool Presenter::open(void* window, int scale, bool smooth)
{
    // Releases an earlier context and texture first, so opening again is allowed and a failed open
    // leaves the presenter closed.
    close();
    auto* w = static_cast<SDL_Window*>(window);
    if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) {
        error_ = "the window was not made for OpenGL";
        return false;
    }
    if (scale > 0) SDL_SetWindowSize(w, 320 * scale, 240 * scale);
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (!context) {
        error_ = SDL_GetError();
        return false;
    }
    // Both fields must be set before setSmooth, which returns early without a context and would
    // leave the texture's filters unset.
    window_ = w;
    context_ = context;
    SDL_GL_SetSwapInterval(0);   // the frame limiter paces frames
    glGenTextures(1, &texture_);
    setSmooth(smooth);
    error_.clear();
    return true;
}

void Presenter::close()
{
    if (!context_) return;
    // Texture deletion acts on the current context, so this one is made current and outlives its
    // texture.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
    glDeleteTextures(1, &texture_);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    window_ = nullptr;
    texture_ = 0;
    // Makes the first frame after reopening allocate storage, which a new texture lacks.
    textureWidth_ = textureHeight_ = 0;
}

void Presenter::setSmooth(bool smooth)
{
    smooth_ = smooth;
    if (!context_) return;
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
    glBindTexture(GL_TEXTURE_2D, texture_);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    // The default minifying filter expects mipmaps, which are not supplied here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Largest centred 4:3 area: 1920 x 1080 gives 1440 x 1080 with 240-pixel bars left and right; 600
// x 800 gives 600 x 450 at y 175.
Presenter::Viewport Presenter::fit(int windowWidth, int windowHeight)
{
    // A television picture is 4:3 whatever the mode's pixel count.
    if (windowWidth * 3 > windowHeight * 4) {
        const int width = windowHeight * 4 / 3;
        return {(windowWidth - width) / 2, 0, width, windowHeight};
    }
    const int height = windowWidth * 3 / 4;
    return {0, (windowHeight - height) / 2, windowWidth, height};
}

void Presenter::present(const Picture& frame)
{
    if (!context_ || frame.width <= 0 || frame.height <= 0) return;
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_GL_MakeCurrent(w, static_cast<SDL_GLContext>(context_));
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(w, &drawableWidth, &drawableHeight);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const Viewport v = fit(drawableWidth, drawableHeight);
    glViewport(v.x, v.y, v.width, v.height);

    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are packed without padding. At the default alignment of 4, a 366-pixel row of 1098
    // bytes would be read as 1100.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (frame.width != textureWidth_ || frame.height != textureHeight_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, frame.width, frame.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     frame.rgb.data());
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE,
                        frame.rgb.data());
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The first uploaded row is the picture's top, so texture coordinate 0 goes with y = 1.
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    SDL_GL_SwapWindow(w);
}

}  // namespace kivo::gpu
