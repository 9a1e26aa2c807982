// Movies: the first controller's buttons, one text line per poll.
#pragma once

#include <cstdint>

// Fixed per build: 0 playback (kivo-play), 1 record (kivo-rec).
extern const int MovieMode;

void movieOpen();
void movieClose();   // at exit: playback deletes "tmp.tmp"
void movieWriteButtons(uint16_t word);
int movieReadButtons();
void movieStateCopy(int mode, const char* path);
