// The SPU library's settings dialog: volume, latency and reverb of spu.cfg.
#pragma once

#include "output_settings.h"
#include "settings_dialog.h"

namespace spu {

// Edits settings; they change only with OK.
DialogResult configDialog(OutputSettings& settings);

}  // namespace spu
