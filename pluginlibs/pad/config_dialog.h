// The pad library's mapping editor: the keys, game controller buttons and
// axes of every input of both ports, written to pad.cfg with OK.
#pragma once

namespace kivo_pad {

// 1 when the host shows no windows (nothing was shown), 0 after OK or
// Cancel, -1 when OK could not write the settings file.
int configDialog();

}  // namespace kivo_pad
