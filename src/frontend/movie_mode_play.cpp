// kivo-play: movies are played back.
#include "frontend/main.h"
#include "system/movie.h"

const int MovieMode = 0;

int main(int argc, char** argv) { return frontendMain(argc, argv); }
