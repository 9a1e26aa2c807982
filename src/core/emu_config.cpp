/*
 * Defines the shared settings record and its text setter, where null text gives an empty field.
 */
#include "core/emu_config.h"

#include <cstring>

EmuConfig emuConfig;

void configSetText(char (&field)[256], const char* text)
{
    std::strncpy(field, text ? text : "", sizeof field - 1);
    field[sizeof field - 1] = 0;
}
