/*
 * Gives each test a temporary directory as both working and program directory, zeroes the
 * settings, and replaces the prompt and message box outputs with recorders. The recorders are
 * plain functions with no test object to reach, so the recordings and the answer are static and
 * SetUp has to clear them. TearDown removes the recorders and leaves the directory before deleting
 * it.
 */
#include "frontend_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/emu_config.h"
#include "frontend/console.h"
#include "frontend/language.h"
#include "frontend/prompts.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

std::vector<Prompt> FrontendTest::prompts;
std::vector<std::string> FrontendTest::messages;
bool FrontendTest::answer = false;

namespace {

bool record(const char* title, const char* text, bool yesNo)
{
    FrontendTest::prompts.push_back({title, text, yesNo});
    // A plain box yields false whatever answer holds.
    return yesNo && FrontendTest::answer;
}

}  // namespace

void FrontendTest::SetUp()
{
    // mkdtemp writes the final name over the six X characters, so this must be a writable array.
    char templ[] = "/tmp/kivo-frontend-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::snprintf(programDir, sizeof programDir, "%s/", dir_.c_str());
    std::memset(&emuConfig, 0, sizeof emuConfig);
    prompts.clear();
    messages.clear();
    answer = false;
    promptsSetHandler(record);
    messagesSetBoxSink([](const char* text) { messages.emplace_back(text); });
    languageReload();
}

void FrontendTest::TearDown()
{
    consoleClose();
    promptsSetHandler(nullptr);
    messagesSetBoxSink(nullptr);
    ASSERT_EQ(chdir(oldDir_.c_str()), 0);
    std::filesystem::remove_all(dir_);
}

void FrontendTest::writeFile(const std::string& path, const std::string& bytes)
{
    dirCreateForFile(path.c_str());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string FrontendTest::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
