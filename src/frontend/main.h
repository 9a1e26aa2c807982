// The program's entry point, shared by kivo-play and kivo-rec.
#pragma once

int frontendMain(int argc, char** argv);
