// The "Connecting..." window shown while the network connection is made:
// its title, the text of control 1028 with a spinner that a 100 ms timer
// turns. Drawing is the view's; this is what it shows.
#pragma once

#include <string>

class ConnectingWindow {
public:
    static constexpr int TEXT = 1028;
    static constexpr int TICK_MS = 100;

    static const char* title() { return "Connecting..."; }
    std::string text() const;
    // One timer tick: the spinner turns to its next character.
    void tick();
    int spinner() const { return spinner_; }

private:
    int spinner_ = 0;   // 0-3: "|", "/", "-", backslash
};
