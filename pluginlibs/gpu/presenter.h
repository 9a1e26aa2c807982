// Shows frames in the front end's window (an SDL_Window created with
// SDL_WINDOW_OPENGL) through an OpenGL context of the library's own: the
// picture is scaled to the window at the 4:3 aspect of a television, with
// black bars where the shapes differ. The front end pumps the window's
// events; the presenter never does.
#pragma once

#include <cstdint>
#include <string>

#include "picture.h"

namespace kivo::gpu {

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Takes the window; scale > 0 resizes it to scale x 320 x 240. On
    // failure the reason is in error() and nothing is shown.
    bool open(void* window, int scale, bool smooth);
    void close();
    bool isOpen() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    void setSmooth(bool smooth);

    void present(const Picture& frame);

    // The part of a window of windowWidth x windowHeight that shows the
    // picture: x, y, width, height.
    struct Viewport {
        int x, y, width, height;
    };
    static Viewport fit(int windowWidth, int windowHeight);

private:
    void* window_ = nullptr;
    void* context_ = nullptr;
    unsigned texture_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool smooth_ = false;
    std::string error_;
};

}  // namespace kivo::gpu
