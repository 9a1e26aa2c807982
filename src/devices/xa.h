// The XA ADPCM decoder: one audio sector into the XaDecoder record.
#pragma once

#include <cstdint>

#include "plugins/plugin_interface.h"

// subHeader points at byte 4 of the 2340-byte sector; the sector's data
// follows it, so at least 2336 bytes from subHeader on must be readable.
int xaDecodeAudioSector(XaDecoder* decoder, const uint8_t* subHeader, int firstSector);
