// In-process tests run as the playback build does.
#include "system/movie.h"

const int MovieMode = 0;
