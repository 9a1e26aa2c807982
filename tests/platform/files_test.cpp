// The file helpers every writer and reader of the user's files goes through:
// opening never blocks on what is not a regular file, and what a killed run
// left behind is cleared away without touching anything else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine.h"
#include "platform/files.h"

namespace {

// The number of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = fork();
    // The child leaves through _exit, so it neither flushes the stdio buffers it inherited nor
    // runs the test program's exit handlers.
    if (child == 0) _exit(0);
    // Reaping the child matters: until then it remains as a zombie, and its number still belongs
    // to an existing process.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(Files, OnlyRegularFilesAreOpenedForReading)
{
    const std::string dir = testTempDir("files_open");
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The temporary stream is destroyed at the end of the statement, which closes the file and
    // writes the text out.
    std::ofstream(dir + "/plain") << "text";
    // Nobody has the pipe open for writing, so a plain blocking open for reading would hang the
    // test here.
    for (const std::string& path : {fifo, dir, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_EQ(fileOpenRead(path.c_str()), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(fileOpenReadFd((dir + "/absent").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    std::FILE* f = fileOpenRead((dir + "/plain").c_str());
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u) << "reads block as usual once open";
    std::fclose(f);
}

TEST(Files, TemporariesOfEndedRunsAreRemoved)
{
    const std::string dir = testTempDir("files_stale");
    const std::string dead = std::to_string(endedProcess());
    // The parent serves as a process that is certainly someone else's and still running while the
    // test runs.
    const std::string alive = std::to_string(getppid());
    const std::string own = std::to_string(getpid());
    // Only the first two names may go. The others carry a living process number, this process's
    // own, no number after .tmp, something that is not a number, or no .tmp at all.
    const std::vector<std::string> names = {"card.mcr.tmp" + dead, "state.gz.tmp" + dead, "card.mcr.tmp" + alive,
                                            "card.mcr.tmp" + own, "notes.tmp", "photo.tmpx1", "card.mcr"};
    for (const std::string& name : names)
        std::ofstream(dir + "/" + name) << "x";
    EXPECT_EQ(fileRemoveStaleTemps(dir.c_str()), 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"card.mcr", "card.mcr.tmp" + alive, "card.mcr.tmp" + own, "notes.tmp",
                                         "photo.tmpx1"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // A missing directory counts as nothing to remove, not as an error.
    EXPECT_EQ(fileRemoveStaleTemps((dir + "/absent").c_str()), 0);
}

}  // namespace
