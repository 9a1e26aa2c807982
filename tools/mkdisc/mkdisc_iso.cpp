/*
 * Prepares the inputs of an ISO9660 image in a working directory and has genisoimage or xorriso
 * build it. buildIso checks the sources, writes the system area, a SYSTEM.CNF and the XA
 * placeholders, and gathers graft points that map disc paths to host files. It then tries the
 * tools in turn, moving on when one is not installed. The staged files must stay in place until
 * the tool has ended, so the caller owns the directory and removes it later.
 */
#include "mkdisc_iso.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "cd_format.h"
#include "file_reader.h"

extern char** environ;

namespace mkdisc {

namespace fs = std::filesystem;

namespace {

// ISO9660 leaves the first 16 blocks to the system; the volume descriptors start at block 16.
constexpr size_t SYSTEM_AREA = 16 * cd::DATA_SECTOR;

// The licence text of sector 4 by region (the bytes from offset 0x3C differ).
// Japanese discs fill the rest of the sector with lines of 62 '0's.
std::string licenceText(const std::string& region)
{
    std::string text = "          Licensed  by          Sony Computer Entertainment ";
    if (region == "us") return text + "Amer  ica ";
    if (region == "eu") return text + "Euro pe   ";
    // Reached for a region other than us and eu. Those two return short texts, and the zeros
    // already in the system area fill the rest of their sector.
    text += "Inc.\n";
    const std::string line = std::string(62, '0') + "\n";
    while (text.size() < size_t(cd::DATA_SECTOR)) text += line;
    // The loop stops at or past 2048 bytes, as a line is 63 bytes long; this cuts off the excess
    // so that sector 5 is left alone.
    text.resize(cd::DATA_SECTOR);
    return text;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushed here because the destructor of the stream would drop a write error silently.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Graft points treat '=' and '\' as special.
std::string escapeGraft(const std::string& s)
{
    // Puts a backslash before each special character: "a=b" becomes "a\=b". It is used for host
    // paths; disc paths given as options may hold neither character.
    std::string out;
    for (char c : s) {
        if (c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void requireFile(const std::string& path, const char* what)
{
    // With an error_code, a path that cannot be examined ends in the message below and not in a
    // filesystem exception.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error(std::string(what) + " " + path + " is not a readable file");
}

void requirePsxExe(const std::string& path)
{
    requireFile(path, "the boot executable");
    cd::FileReader file;
    std::string error;
    char magic[8];
    if (!file.open(path, error)) throw std::runtime_error(error);
    // A PS-X EXE begins with a 0x800-byte header, so a shorter file is refused even if its first
    // eight bytes match.
    if (file.size() < 0x800 || !file.read(0, magic, sizeof magic) || std::memcmp(magic, "PS-X EXE", 8) != 0)
        throw std::runtime_error(path + " is not a PS-X EXE");
}

// Looks at the top level of the tree, where the console expects the file. Names are compared in
// upper case, with or without the ISO version suffix, so "system.cnf;1" counts too. A directory
// that cannot be read gives an empty iteration and so false.
bool treeHasSystemCnf(const std::string& tree)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(tree, ec)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::toupper(uint8_t(c)));
        if (name == "SYSTEM.CNF" || name == "SYSTEM.CNF;1") return true;
    }
    return false;
}

// Runs argv[0] found on PATH; its exit status, or -1 when it cannot start
// (errnoOut tells why).
int run(const std::vector<std::string>& args, int& errnoOut)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns its error code instead of setting errno, so the result is kept for the
    // caller.
    errnoOut = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (errnoOut != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal to this process can interrupt the wait while the child still runs, so EINTR
        // means wait again.
        if (errno != EINTR) {
            errnoOut = errno;
            return -1;
        }
    }
    // Death by signal N maps to a positive number, 139 for signal 11, which leaves -1 to mean that
    // the tool could not be run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Builds the argument vector for either tool. xorriso is put into its mkisofs emulation, so the
// options after the first few are common to both. The switch -graft-points has to come before the
// sources, or "DISC=HOST" would be read as a plain path.
std::vector<std::string> toolArguments(const std::string& tool, const Options& o, const std::string& isoPath,
                                       const std::string& systemArea, const std::vector<std::string>& grafts)
{
    std::vector<std::string> args;
    if (tool == "xorriso") {
        args = {"xorriso", "-as", "mkisofs", "--norock"};
    } else {
        args = {"genisoimage", "-xa"};
    }
    for (const char* a : {"-quiet", "-iso-level", "1", "-sysid", "PLAYSTATION", "-A", "PLAYSTATION"}) args.push_back(a);
    args.insert(args.end(), {"-V", o.volumeId, "-G", systemArea, "-o", isoPath, "-graft-points"});
    if (!o.tree.empty()) args.push_back(o.tree);
    args.insert(args.end(), grafts.begin(), grafts.end());
    return args;
}

}  // namespace

// buildIso sizes the placeholder with this and xaSectors reads the same number of sectors back, so
// both sides must keep using one count. An empty file is refused.
uint64_t xaSectorCount(const std::string& hostPath)
{
    requireFile(hostPath, "the XA source");
    const uint64_t size = fs::file_size(hostPath);
    if (size == 0 || size % cd::MODE2_SECTOR != 0)
        throw std::runtime_error("the XA source " + hostPath + " is not a whole number of 2336-byte sectors (" +
                                 std::to_string(size) + " bytes)");
    return size / cd::MODE2_SECTOR;
}

void buildIso(const Options& o, const std::string& workDir, const std::string& isoPath)
{
    const fs::path work(workDir);
    std::vector<std::string> grafts;

    if (!o.tree.empty()) {
        std::error_code ec;
        if (!fs::is_directory(o.tree, ec)) throw std::runtime_error("the tree " + o.tree + " is not a directory");
    }
    std::string systemArea(SYSTEM_AREA, '\0');
    // Sector 4 starts at byte 8192. As many bytes are replaced as the text has, so the area keeps
    // its 32768 bytes.
    if (!o.region.empty()) systemArea.replace(4 * cd::DATA_SECTOR, licenceText(o.region).size(), licenceText(o.region));
    writeFile(work / "sysarea.bin", systemArea);

    if (!o.bootExe.empty()) {
        requirePsxExe(o.bootExe);
        // The boot file is grafted as SYSTEM.CNF in the root, where one from the tree would
        // collide with it.
        if (!o.tree.empty() && treeHasSystemCnf(o.tree))
            throw std::runtime_error("the tree " + o.tree + " has its own SYSTEM.CNF; leave out --boot or remove it");
        writeFile(work / "SYSTEM.CNF",
                  "BOOT = cdrom:\\" + o.bootName + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = " + o.stack + "\r\n");
        grafts.push_back("SYSTEM.CNF=" + escapeGraft((work / "SYSTEM.CNF").string()));
        grafts.push_back(o.bootName + "=" + escapeGraft(fs::absolute(o.bootExe).string()));
    }
    for (const Graft& g : o.files) {
        requireFile(g.hostPath, "the file");
        grafts.push_back(g.discPath + "=" + escapeGraft(fs::absolute(g.hostPath).string()));
    }
    // XA files are laid out as placeholders of 2048 bytes per sector; their
    // sectors are replaced by the Mode 2 sectors afterwards.
    for (size_t i = 0; i < o.xaFiles.size(); i++) {
        const fs::path placeholder = work / ("xa" + std::to_string(i) + ".bin");
        writeFile(placeholder, "");
        // Grows the empty file with zeros to the size the tool must reserve: a 23360-byte source
        // has 10 sectors and gets 20480 bytes.
        fs::resize_file(placeholder, xaSectorCount(o.xaFiles[i].hostPath) * cd::DATA_SECTOR);
        grafts.push_back(o.xaFiles[i].discPath + "=" + escapeGraft(placeholder.string()));
    }

    // A tool named by the user is the sole candidate; otherwise genisoimage is tried before
    // xorriso.
    const std::vector<std::string> tools = o.isoTool.empty() ? std::vector<std::string>{"genisoimage", "xorriso"}
                                                               : std::vector<std::string>{o.isoTool};
    for (const std::string& tool : tools) {
        int why = 0;
        const int status = run(toolArguments(tool, o, isoPath, (work / "sysarea.bin").string(), grafts), why);
        if (status == 0) return;
        // A tool that ran and failed ends the search, since its failure would be hidden by trying
        // the next one.
        if (status > 0) throw std::runtime_error(tool + " failed (exit status " + std::to_string(status) + ")");
        // ENOENT, the program not being found, is the one error that lets the loop go on to the
        // next tool.
        if (why != ENOENT) throw std::runtime_error("cannot run " + tool + ": " + std::strerror(why));
    }
    throw std::runtime_error("neither genisoimage nor xorriso was found on PATH");
}

}  // namespace mkdisc
