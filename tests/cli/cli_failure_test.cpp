// kivo-play as a user meets it when something is wrong: every failure ends
// the run with a message and a failure status, nothing hangs, and what the
// user named is found where they typed it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gzip_file.h"
#include "machine.h"
#include "run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string kivoPlay() { return std::string(KIVO_BUILD_DIR) + "/kivo-play"; }
std::string kivoRec() { return std::string(KIVO_BUILD_DIR) + "/kivo-rec"; }

void writeBytes(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A PS-X EXE header whose text (textSize bytes at 0x80010000) the file may
// hold only in part.
Bytes exeHeader(uint32_t pc, uint32_t textSize, size_t textHeld)
{
    Bytes b(0x800 + textHeld, 0);
    std::memcpy(b.data(), "PS-X EXE", 8);
    put32(b, 0x10, pc);
    put32(b, 0x18, 0x80010000);
    put32(b, 0x1C, textSize);
    return b;
}

ProgramOptions within(int deadlineMs)
{
    ProgramOptions o;
    o.deadlineMs = deadlineMs;
    return o;
}

class CliFailure : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testTempDir("cli_failure"); }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    ProgramRun play(std::vector<std::string> args, ProgramOptions options = {})
    {
        args.insert(args.begin(), {kivoPlay(), "--headless", "--data-dir", dir_ + "/data"});
        return runProgramCaptured(args, options);
    }

    std::string dir_;
};

struct Refusal {
    const char* what;
    std::vector<std::string> args;   // "@name" stands for a file of the test's folder
    int status;
    const char* says;
};

// Files that cannot be used are refused at once with what was wrong; a FIFO
// is never opened in a way that would wait for a writer.
TEST_F(CliFailure, UnusableFilesAreRefusedWithAReason)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    writeBytes(path("zeros.bin"), Bytes(524288, 0));
    {
        Bytes b = exeHeader(0x80010000, 0x1000, 0);
        b.resize(0x200);
        writeBytes(path("header_only.exe"), b);
    }
    writeBytes(path("short_text.exe"), exeHeader(0x80010000, 0x2000, 0x800));
    writeBytes(path("reset_vector.exe"), exeHeader(0xBFC00000, 0x800, 0x800));
    const std::string demo = guestProgram("demo");
    const Refusal cases[] = {
        {"missing BIOS", {"--bios", "@absent.bin", "--exe", demo, "--frames", "1"}, 1, "cannot open"},
        {"BIOS that never starts", {"--bios", "@zeros.bin", "--exe", demo, "--frames", "1"}, 1,
         "did not reach its shell"},
        {"FIFO as BIOS", {"--bios", "@pipe", "--exe", demo, "--frames", "1"}, 1, "not a regular file"},
        {"FIFO as disc", {"--cd", "@pipe", "--frames", "1"}, 1, "not a regular file"},
        {"FIFO as executable", {"--exe", "@pipe", "--frames", "1"}, 1, "not a regular file"},
        {"FIFO as state", {"--exe", demo, "--load-state", "@pipe", "--frames", "1"}, 1, "not a regular file"},
        {"header cut short", {"--exe", "@header_only.exe", "--frames", "1"}, 1, "is truncated"},
        {"text cut short", {"--exe", "@short_text.exe", "--frames", "1"}, 1, "the file holds 2048"},
        {"entry at the reset vector", {"--exe", "@reset_vector.exe", "--frames", "1"}, 1, "outside RAM"},
        {"picture of another kind", {"--exe", demo, "--screenshot", "@shot.jpg"}, 2, "--screenshot"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(a[0] == '@' ? path(a.c_str() + 1) : a);
        const ProgramRun run = play(args, within(60000));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::ifstream(path("shot.jpg")).good());
}

// A disc image that cannot be opened is reported once, with the reason.
TEST_F(CliFailure, ABrokenDiscIsReportedOnceAndPrecisely)
{
    writeBytes(path("broken.cue"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'c', 'u', 'e', '\n'});
    const ProgramRun run = play({"--cd", path("broken.cue"), "--frames", "5"}, within(60000));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot open the disc image " + path("broken.cue")), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error Opening CDR Plugin"), std::string::npos) << run.output;
}

// A disc that opens but cannot be booted says what it lacks.
TEST_F(CliFailure, ADiscThatCannotBootNamesWhatIsMissing)
{
    const std::string mkdisc = std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc";
    std::filesystem::create_directories(path("named/tree"));
    std::filesystem::create_directories(path("bare/tree"));
    const std::string cnf = "BOOT = cdrom:\\GAME.EXE;1\r\nSTACK = 801FFFF0\r\n";
    writeBytes(path("named/tree/SYSTEM.CNF"), Bytes(cnf.begin(), cnf.end()));
    writeBytes(path("bare/tree/README.TXT"), Bytes{'h', 'i'});
    const struct {
        const char* disc;
        const char* says;
    } cases[] = {
        {"named", "Could not load Cdrom: SYSTEM.CNF names GAME.EXE;1, which is not on the disc"},
        {"bare", "Could not load Cdrom: the disc has neither SYSTEM.CNF nor PSX.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc);
        const std::string folder = path(c.disc);
        ASSERT_EQ(runProgram({mkdisc, "-o", folder + "/disc.cue", folder + "/tree"}), 0);
        const ProgramRun run = play({"--cd", folder + "/disc.cue", "--frames", "5"}, within(60000));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

// The recording build truncates movie.txt only once a machine runs: a run
// that fails to start leaves the user's movie as it was.
TEST_F(CliFailure, AFailedStartKeepsTheMovie)
{
    const std::string movie = "1010\n110\n";
    writeBytes(path("broken.cue"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'c', 'u', 'e', '\n'});
    const std::vector<std::vector<std::string>> starts = {
        {"--cd", path("broken.cue"), "--frames", "5"},
        {"--gpu", "libabsent.so", "--exe", guestProgram("demo"), "--frames", "5"},
    };
    for (const std::vector<std::string>& start : starts) {
        SCOPED_TRACE(start[1]);
        mkdir((dir_ + "/data").c_str(), 0755);
        writeBytes(dir_ + "/data/movie.txt", Bytes(movie.begin(), movie.end()));
        std::vector<std::string> args = {kivoRec(), "--headless", "--data-dir", dir_ + "/data"};
        args.insert(args.end(), start.begin(), start.end());
        const ProgramRun run = runProgramCaptured(args, within(60000));
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_EQ(readBytes(dir_ + "/data/movie.txt"), Bytes(movie.begin(), movie.end()));
    }
}

// Paths on the command line are taken against the directory they were
// typed in, not against the data directory.
TEST_F(CliFailure, CardPathsAreTakenAgainstTheWorkingDirectory)
{
    ProgramOptions inFolder = within(60000);
    inFolder.workingDir = dir_;
    const ProgramRun run =
        play({"--mcd1", "saves/one.mcr", "--mcd2", "saves/two.mcr", "--exe", guestProgram("demo"), "--frames", "1"},
             inFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* card : {"saves/one.mcr", "saves/two.mcr"}) {
        SCOPED_TRACE(card);
        const Bytes bytes = readBytes(path(card));
        ASSERT_EQ(bytes.size(), 131072u);
        EXPECT_EQ(bytes[0], 'M');
        EXPECT_EQ(bytes[1], 'C');
    }
    EXPECT_FALSE(std::ifstream(dir_ + "/data/saves/one.mcr").good());
}

// SIGTERM and SIGINT end an endless run promptly through the stop request:
// the recording is finished and put in place, the status says why.
TEST_F(CliFailure, SignalsEndARunCleanly)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string wav = path("sound.wav");
        std::remove(wav.c_str());
        ProgramOptions interrupted = within(30000);
        interrupted.signalAfterMs = 1500;
        interrupted.signal = signal;
        const ProgramRun run = play({"--exe", guestProgram("demo"), "--wav", wav}, interrupted);
        EXPECT_EQ(run.status, 128 + signal) << run.output;
        EXPECT_NE(run.output.find("stopped by signal"), std::string::npos) << run.output;
        const Bytes bytes = readBytes(wav);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(get32(bytes, 4), bytes.size() - 8) << "the header's sizes are fixed up";
        EXPECT_EQ(get32(bytes, 40), bytes.size() - 44);
    }
}

// A card whose file cannot take the save: the guest's write is refused on
// the wire and the run does not end as a success.
TEST_F(CliFailure, ALostCardSaveFailsTheRun)
{
    ASSERT_EQ(mkfifo(path("card.fifo").c_str(), 0644), 0);
    const ProgramRun run = play({"--mcd1", path("card.fifo"), "--exe", guestProgram("serial_card_io"), "--frames",
                                 "120"},
                                within(60000));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("memory card save(s) failed"), std::string::npos) << run.output;
    struct stat st;
    ASSERT_EQ(stat(path("card.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is not replaced by a file";
}

// kill -9 at any moment of a run that saves to a card, records the sound
// and saves a state: each file is afterwards the old one or a whole new one,
// and the next run clears what the killed one left half-made.
TEST_F(CliFailure, AKilledRunLeavesOldOrNewFilesNeverAMixture)
{
    const std::string data = dir_ + "/data";
    const std::string card = data + "/memcards/Mcd001.mcr";
    Bytes oldCard(131072);
    for (size_t i = 0; i < oldCard.size(); i++) oldCard[i] = uint8_t(i * 7 + 3);
    oldCard[0] = 'M';
    oldCard[1] = 'C';
    const Bytes oldWav = {'o', 'l', 'd', ' ', 'w', 'a', 'v'};
    const Bytes oldState = {'o', 'l', 'd', ' ', 's', 't', 'a', 't', 'e'};
    auto isOldOr = [](const Bytes& now, const Bytes& old, auto isNew) { return now == old || isNew(now); };
    // Kills from the start-up through the card saves and the recording to
    // the state written at the end.
    for (const auto& [delay, frames] : {std::pair{150, "60"}, std::pair{200, "60"}, std::pair{300, "60"},
                                       std::pair{400, "250"}, std::pair{600, "250"}, std::pair{800, "250"}}) {
        SCOPED_TRACE(delay);
        std::filesystem::create_directories(data + "/memcards");
        writeBytes(card, oldCard);
        writeBytes(data + "/sound.wav", oldWav);
        writeBytes(data + "/state.gz", oldState);
        ProgramOptions killed = within(30000);
        killed.signalAfterMs = delay;
        killed.signal = SIGKILL;
        play({"--exe", guestProgram("serial_card_io"), "--wav", data + "/sound.wav", "--save-state",
              data + "/state.gz", "--frames", frames},
             killed);

        const Bytes nowCard = readBytes(card);
        ASSERT_EQ(nowCard.size(), oldCard.size());
        for (size_t frame = 0; frame < 1024; frame++) {
            const bool same = std::equal(nowCard.begin() + long(frame * 128), nowCard.begin() + long(frame * 128 + 128),
                                         oldCard.begin() + long(frame * 128));
            if (frame >= 0x40 && frame < 0x43 && !same) {
                // A frame the guest saved: its own data throughout.
                const uint32_t seed = uint32_t(frame - 0x40 + 1);
                for (uint32_t i = 0; i < 128; i++)
                    ASSERT_EQ(nowCard[frame * 128 + i], uint8_t((seed * 37u + i * 11u) ^ (i >> 2))) << frame;
            } else {
                ASSERT_TRUE(same) << "frame " << frame;
            }
        }
        EXPECT_TRUE(isOldOr(readBytes(data + "/sound.wav"), oldWav, [](const Bytes& b) {
            return b.size() >= 44 && get32(b, 4) == b.size() - 8 && get32(b, 40) == b.size() - 44;
        }));
        EXPECT_TRUE(isOldOr(readBytes(data + "/state.gz"), oldState, [&](const Bytes&) {
            const Bytes state = gzipContents(data + "/state.gz");
            return state.size() > 3'000'000 && std::memcmp(state.data(), "STv3 KIVO", 9) == 0;
        }));
    }
    play({"--exe", guestProgram("demo"), "--frames", "1"}, within(30000));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
