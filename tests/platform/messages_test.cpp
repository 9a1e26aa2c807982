// Message boxes and console text reach their sinks whole, whatever the
// length of the names formatted into them.
#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"

namespace {

std::string received;

void capture(const char* text) { received += text; }

TEST(Messages, LongTextsArriveWhole)
{
    const std::string folder(255, 'b'), name(255, 'n');
    messagesSetBoxSink(capture);
    messagesSetConsoleSink(capture);
    for (const bool box : {true, false}) {
        received.clear();
        if (box) showMessage("Could not open bios:\"%s%s\". Enabling HLE Bios\n", folder.c_str(), name.c_str());
        else consolePrintf("Could not open bios:\"%s%s\". Enabling HLE Bios\n", folder.c_str(), name.c_str());
        EXPECT_EQ(received, "Could not open bios:\"" + folder + name + "\". Enabling HLE Bios\n") << box;
    }
    received.clear();
    consolePrintf("%s", "");
    showMessage("%c", 'x');
    EXPECT_EQ(received, "x");
    messagesSetConsoleSink(nullptr);
    messagesSetBoxSink(nullptr);
}

}  // namespace
