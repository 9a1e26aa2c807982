// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "system/movie.h"
void movieOpen() {}
void movieClose() {}
void movieWriteButtons(uint16_t) {}
int movieReadButtons() { return 0; }
void movieStateCopy(int, const char*) {}
