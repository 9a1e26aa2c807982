// Each movie test runs in a fresh data directory, with the console captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "machine.h"
#include "platform/messages.h"
#include "system/movie.h"

// Base of the play and record tests alike; a derived SetUp calls this one first, so the directory
// exists before its movie opens.
class MovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testTempDir("movie");
        // Relative names such as movie.txt and tmp.tmp land in the test's own directory from here
        // on.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        console().clear();
        messagesSetConsoleSink([](const char* text) { console() += text; });
    }
    void TearDown() override
    {
        movieClose();
        messagesSetConsoleSink(nullptr);
    }

    static std::string& console()
    {
        // One string serves the whole process, so SetUp has to clear it.
        static std::string c;
        return c;
    }
    static std::string readFile(const std::string& path)
    {
        // A missing file reads as an empty string; exists() tells the two apart.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // The line the movie holds for a button word.
    static std::string line(uint16_t word)
    {
        std::string digits;
        // The lowest bit goes in front each time: 6 gives "0", "10", "110". Zero skips the loop
        // and leaves a bare line feed.
        for (uint32_t v = word; v > 0; v >>= 1) digits.insert(digits.begin(), char('0' + (v & 1)));
        return digits + "\n";
    }

    std::string dir;
};
