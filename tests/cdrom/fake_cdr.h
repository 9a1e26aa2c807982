// An in-process CD-ROM library and SPU sink for the controller's tests:
// installed straight into the host's entry tables, it answers what the test
// sets and records what the controller asks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/plugin_interface.h"

struct FakeCdr {
    // Answers.
    int32_t tnResult = 0;
    uint8_t firstTrack = 1, lastTrack = 3;
    int32_t tdResult = 0;
    std::vector<int32_t> trackStarts = {150, 1000, 2000};   // absolute sectors of tracks 1..n
    int32_t leadOut = 3000;
    int32_t readResult = 0;
    bool nullBuffer = false;
    bool withSubQ = false;
    int32_t pause = 0;   // sectors before every track after the first that its Q names it in (index 0)
    int32_t statusResult = 0;
    uint32_t discType = CDR_TYPE_DATA;
    bool lidOpen = false;
    // The sector served for a BCD position; by default a Mode 2 Form 1
    // data sector with the position in its header and bytes from 12 on
    // counting from the position.
    std::function<void(const uint8_t* time, uint8_t* view)> makeSector;

    // What the controller asked, one line per call ("CDRreadTrack 00:02:16").
    std::vector<std::string> calls;
    std::vector<XaDecoder> xaSectors;   // every record handed to SPUplayADPCMchannel

    size_t count(const std::string& prefix) const;
    bool called(const std::string& line) const;
};

extern FakeCdr fakeCdr;

// Puts the fake's functions into cdrLib and SPUplayADPCMchannel into spuLib,
// and resets its answers and records.
void installFakeCdr();

// The default sector content at a BCD position.
void defaultSector(const uint8_t* time, uint8_t* view);
