// Files and directories.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Writes a whole file so that it is never left half-written: the data goes
// to a temporary file beside it, which then replaces the old one. 0 or -1.
// Without sync the data is not forced to the disk first: a killed program
// still leaves the old file or the new one, which frequent small saves need.
int fileWriteWhole(const char* path, const void* data, size_t size, bool sync = true);
// The temporary name fileWriteWhole uses for path; for writers that stream
// into it themselves and then call fileReplace.
std::string fileTempName(const char* path);
// Renames tempPath over path (0), or removes tempPath and returns -1.
int fileReplace(const char* tempPath, const char* path);
// Removes the temporary files of fileTempName in dir that a run killed
// halfway left behind (their process is gone); returns how many.
int fileRemoveStaleTemps(const char* dir);

// Opens an existing regular file for reading. A FIFO, device or directory
// is refused (errno EINVAL) without ever blocking on it, so a path the user
// gives can never hang the program. A descriptor or -1; a stream or null.
int fileOpenReadFd(const char* path);
std::FILE* fileOpenRead(const char* path);

bool fileExists(const char* path);
// Size in bytes, or -1.
long long fileSize(const char* path);
// Creates a directory and its parents; 0 when it exists afterwards.
int dirCreate(const char* path);
// Creates the directories above a file path.
int dirCreateForFile(const char* path);

// The names in a directory in the order the system lists them, without
// "." and ".."; empty when it cannot be read.
std::vector<std::string> dirEntries(const char* path);

// Makes path the working directory; 0 or -1.
int dirSetWorking(const char* path);

// The directory of the running program, with a trailing '/'.
std::string programDirectory();
// path made absolute against the current working directory.
std::string absolutePath(const char* path);
