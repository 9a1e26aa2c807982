/*
 * Formats the waiting text with the current spinner character and steps through the four
 * characters, returning to the first after the last.
 */
#include "frontend/connecting_window.h"

#include <cstdio>

namespace {

constexpr char kSpinner[4] = {'|', '/', '-', '\\'};

}  // namespace

std::string ConnectingWindow::text() const
{
    char line[64];
    std::snprintf(line, sizeof line, "Please wait while connecting... %c\n", kSpinner[spinner_]);
    return line;
}

void ConnectingWindow::tick() { spinner_ = (spinner_ + 1) % 4; }
