// The CD-ROM library's settings dialog: the disc image of cdr.cfg.
#pragma once

namespace cdr {

// 1 when the host shows no windows (nothing was shown), 0 after OK or
// Cancel, -1 when OK could not write the settings file.
int configDialog();

}  // namespace cdr
