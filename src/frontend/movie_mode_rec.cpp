// kivo-rec: movies are recorded.
#include "frontend/main.h"
#include "system/movie.h"

const int MovieMode = 1;

int main(int argc, char** argv) { return frontendMain(argc, argv); }
