// The settings file: EmuConfig's stored values under their own names, text
// values quoted and numbers as 32-bit integers, read and written whole.
#pragma once

#include <string>

// Where the settings live: "Kivo.cfg" in the data directory (programDir).
std::string settingsPath();

// Reads the file into emuConfig; -1 when there is none or one of the ten
// required text values (Bios, Gpu, Spu, Cdr, Pad1, Pad2, Mcd1, Mcd2,
// PluginsDir, BiosDir) is missing: a first run. Missing numbers, Net and
// Lang keep their fields.
int settingsLoad();
// Writes every stored value; the old file is replaced only by a complete
// new one. 0 or -1.
int settingsSave();

// The settings of a first run started with a file to play: the bundled
// libraries, the built-in BIOS, the default card files.
void settingsSetDefaults();
