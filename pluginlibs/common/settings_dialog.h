// A library's own settings dialog: a small window of its own drawn with
// ImGui, shown until the user presses OK or Cancel or closes it. The
// libraries' configure exports open one; the front end's window is left as
// it was.
#pragma once

#include <functional>

enum class DialogResult { Ok, Cancel, NoDisplay };

// draw is called once a frame inside the dialog; it draws the settings.
// OK and Cancel are added below them. Unless the host shows windows the
// dialog is not shown (NoDisplay), so that a caller can report instead.
DialogResult settingsDialogRun(const char* title, int width, int height, const std::function<void()>& draw);
