// The GPU library's settings dialog: window scale, smooth scaling and the
// frame limit of gpu.cfg.
#pragma once

#include "settings.h"
#include "settings_dialog.h"

namespace kivo::gpu {

// Edits settings; they change only with OK.
DialogResult configDialog(Settings& settings);

}  // namespace kivo::gpu
