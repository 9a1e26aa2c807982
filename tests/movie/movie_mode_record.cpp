// The movie mode of kivo-rec, for the tests of the record build.
#include "system/movie.h"

const int MovieMode = 1;
