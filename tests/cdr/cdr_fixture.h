// The CD-ROM image library loaded as a plug-in, and builders for the small
// image files the tests feed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/plugin_interface.h"
#include "run_program.h"

// The library's exports, bound with dlopen the way the host binds them.
struct CdrExports {
    PSEgetLibTypeFn PSEgetLibType;
    PSEgetLibNameFn PSEgetLibName;
    PSEgetLibVersionFn PSEgetLibVersion;
    CDRinitFn CDRinit;
    CDRshutdownFn CDRshutdown;
    CDRopenFn CDRopen;
    CDRcloseFn CDRclose;
    CDRgetTNFn CDRgetTN;
    CDRgetTDFn CDRgetTD;
    CDRreadTrackFn CDRreadTrack;
    CDRgetBufferFn CDRgetBuffer;
    CDRgetBufferSubFn CDRgetBufferSub;
    CDRgetStatusFn CDRgetStatus;
    CDRplayFn CDRplay;
    CDRstopFn CDRstop;
    CDRgetDriveLetterFn CDRgetDriveLetter;
    CDRconfigureFn CDRconfigure;
    CDRtestFn CDRtest;
    CDRaboutFn CDRabout;
    CDRsetImagePathFn CDRsetImagePath;
    CDRgetLastErrorFn CDRgetLastError;
    CDRreadCDDAFn CDRreadCDDA;
};

// The library, loaded once per process.
const CdrExports& cdr();

// Opens an image (CDRsetImagePath + CDRopen); the open result. A failure
// is reported on standard error with the library's own words, as a host does.
int32_t openImage(const std::string& path);

// Reads the sector at an absolute address; the 2340-byte view, or empty
// when the read failed.
std::vector<uint8_t> readView(int32_t abs);
// The sub-channel Q record of the last read (12 bytes from offset 11), or
// empty without one.
std::vector<uint8_t> lastQ();
// Start of a track from CDRgetTD as an absolute sector, -1 on failure.
int32_t trackStart(uint8_t track);

// Image files: every stored sector carries a tag (file number, sector in
// the file) at view offset 12, so a read shows which sector it came from.
constexpr int RAW = 2352;
std::vector<uint8_t> taggedSector(uint8_t file, uint32_t index, bool audio);
// A file of `count` tagged sectors of `size` bytes each (2352 raw, 2048 user
// data, 2336 from the sub-header).
std::vector<uint8_t> taggedFile(uint8_t file, uint32_t count, int size, bool audio);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
// The tag seen in a view: file number (0 for a synthesised sector) and index.
struct Tag {
    uint8_t file;
    uint32_t index;
    bool operator==(const Tag&) const = default;
};
Tag tagOf(const std::vector<uint8_t>& view);

// The bin of the kivo-mkdisc tool.
std::string mkdiscPath();
