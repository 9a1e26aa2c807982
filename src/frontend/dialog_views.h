// The ImGui views of the dialogs: each draws its model and sends the
// model's control ids.
#pragma once

#include <memory>

#include "frontend/view.h"

std::unique_ptr<View> cpuDialogView();
// firstRun / loadFailed as the dialog model takes them.
std::unique_ptr<View> pluginDialogView(bool firstRun, bool loadFailed);
std::unique_ptr<View> mcdManagerView();
std::unique_ptr<View> aboutView();
std::unique_ptr<View> keysView();
