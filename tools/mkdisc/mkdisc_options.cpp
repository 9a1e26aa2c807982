/*
 * Reads the command line into an Options value and rejects what the later steps could not put on a
 * disc. parseOptions walks the arguments once, checking each value as it arrives, and then checks
 * what concerns the whole command, such as a missing output. Failures return false with a message
 * in error. Disc names are turned to upper case before they are checked, so the rest of the
 * program sees them in their final form.
 */
#include "mkdisc_options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mkdisc {

namespace {

// The character set of ISO9660 level 1 names. The casts matter because isupper and isdigit are
// undefined for negative values, which a plain char above 0x7F may have.
bool dChar(char c) { return std::isupper(uint8_t(c)) || std::isdigit(uint8_t(c)) || c == '_'; }

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
    return s;
}

// "NAME.EXT" with at most 8 and 3 d-characters (or a directory "NAME").
bool validComponent(const std::string& c, bool file)
{
    // Splits at the first dot. A second one lands in ext and fails there, as a dot is not a
    // d-character: "A.B.C" is refused.
    const size_t dot = c.find('.');
    const std::string name = c.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : c.substr(dot + 1);
    // An empty name is refused, which also rules out ".EXT". A directory may have no dot.
    if (name.empty() || name.size() > 8 || ext.size() > 3 || (!file && dot != std::string::npos)) return false;
    return std::all_of(name.begin(), name.end(), dChar) && std::all_of(ext.begin(), ext.end(), dChar);
}

// Checks one component per round; the last one is taken as a file and those before it as
// directories. For "DATA/LEVEL1.DAT" that is DATA, then LEVEL1.DAT. A leading, doubled or trailing
// slash yields an empty component, which validComponent refuses.
bool validDiscPath(const std::string& path)
{
    if (path.empty()) return false;
    // The loop has no condition; it ends on a bad component or after the last one.
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        if (!validComponent(path.substr(start, last ? std::string::npos : slash - start), last)) return false;
        if (last) return true;
        start = slash + 1;
    }
}

bool parseGraft(const std::string& text, Graft& graft, std::string& error)
{
    // The first '=' separates, so the host name may contain more of them: "a.dat=x=y.bin" gives
    // A.DAT and x=y.bin. Both sides must be non-empty.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        error = "expected DISCPATH=HOSTFILE, got \"" + text + "\"";
        return false;
    }
    // Upper case comes first, because the check accepts no small letters.
    graft.discPath = upper(text.substr(0, eq));
    graft.hostPath = text.substr(eq + 1);
    if (!validDiscPath(graft.discPath)) {
        error = "\"" + graft.discPath + "\" is not an ISO9660 level 1 path (8.3 names of A-Z, 0-9 and _)";
        return false;
    }
    return true;
}

}  // namespace

// main prints this to standard output for --help and to standard error after a bad command line.
// The defaults are spelled out as text, so a changed default has to be changed here as well.
std::string usage()
{
    return "Usage: kivo-mkdisc [options] -o DISC.cue [TREE]\n"
           "\n"
           "Builds a PlayStation test disc: an ISO9660 file system (made with genisoimage\n"
           "or xorriso) wrapped as raw Mode 2 Form 1 sectors with headers, sub-headers,\n"
           "EDC and ECC, optionally with XA audio files and CD audio tracks. Writes\n"
           "DISC.cue and DISC.bin (all tracks in one file).\n"
           "\n"
           "  TREE                      a directory whose contents become the disc's root\n"
           "  -o, --output DISC.cue     the cue sheet to write (required)\n"
           "  --boot EXE                put the PS-X EXE on the disc and write a SYSTEM.CNF\n"
           "                            that boots it (not with a SYSTEM.CNF in TREE)\n"
           "  --boot-name NAME.EXT      the executable's name on the disc (default PSX.EXE)\n"
           "  --stack HEX               STACK of the SYSTEM.CNF (default 801FFFF0)\n"
           "  --file DISCPATH=FILE      add a file, e.g. --file DATA/LEVEL1.DAT=level1.dat\n"
           "  --xa DISCPATH=FILE        add an XA file from FILE, a series of 2336-byte\n"
           "                            Mode 2 sectors (sub-header, its copy, 2324 bytes);\n"
           "                            sub-headers are kept, EDC (and Form 1 ECC) is\n"
           "                            computed\n"
           "  --audio FILE              add a CD audio track after the data track (repeatable):\n"
           "                            a .wav (44100 Hz 16-bit stereo) or raw little-endian\n"
           "                            PCM of that format; each track gets a 2-second pause\n"
           "  --volume-id LABEL         the volume identifier (default KIVODISC)\n"
           "  --region us|eu|jp         write the licence text of that region into sector 4\n"
           "  --iso-tool genisoimage|xorriso   which program builds the file system\n"
           "                            (default: genisoimage, else xorriso)\n"
           "  -h, --help                show this text\n"
           "\n"
           "Disc paths are ISO9660 level 1 names (8.3, letters, digits and _), taken in\n"
           "upper case. Example:\n"
           "  kivo-mkdisc --boot game.exe --file DATA.BIN=data.bin --audio song.wav -o out/game.cue\n";
}

// On false, options read before the mistake remain set in o, so the caller should use error and
// not o. For an option that takes a single value, the last one given wins; --file, --xa and
// --audio collect theirs.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again. It is
        // taken as it stands, even with a leading dash: "--audio -o" names a file "-o".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            // Leaves at once, so help works without an output and later arguments are not looked
            // at. A mistake before it is still reported.
            o.help = true;
            return true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(o.output)) return false;
        } else if (arg == "--boot") {
            if (!value(o.bootExe)) return false;
        } else if (arg == "--boot-name") {
            if (!value(v)) return false;
            o.bootName = upper(v);
            // validDiscPath alone would accept "DIR/GAME.EXE", hence the separate test for a
            // slash.
            if (o.bootName.find('/') != std::string::npos || !validDiscPath(o.bootName)) {
                error = "--boot-name needs an 8.3 file name in the root, got \"" + v + "\"";
                return false;
            }
        } else if (arg == "--stack") {
            if (!value(v)) return false;
            // Eight hex digits are a 32-bit address. A "0x" prefix fails, as x is no hex digit.
            // The value stays text and goes into SYSTEM.CNF in upper case.
            if (v.empty() || v.size() > 8 || !std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(uint8_t(c)); })) {
                error = "--stack needs a hexadecimal address, got \"" + v + "\"";
                return false;
            }
            o.stack = upper(v);
        } else if (arg == "--file" || arg == "--xa") {
            Graft g;
            // Either helper has filled in error when it fails. The same syntax serves both
            // options; the name decides which list receives the entry.
            if (!value(v) || !parseGraft(v, g, error)) return false;
            (arg == "--file" ? o.files : o.xaFiles).push_back(g);
        } else if (arg == "--audio") {
            if (!value(v)) return false;
            // The order on the command line is the order on the disc, with the first file as track
            // 2.
            o.audioTracks.push_back(v);
        } else if (arg == "--volume-id") {
            if (!value(v)) return false;
            o.volumeId = upper(v);
            // The volume identifier field of ISO9660 is 32 bytes long. Blanks are accepted here in
            // addition to the characters of file names.
            if (o.volumeId.empty() || o.volumeId.size() > 32 ||
                !std::all_of(o.volumeId.begin(), o.volumeId.end(), [](char c) { return dChar(c) || c == ' '; })) {
                error = "--volume-id needs 1 to 32 letters, digits, _ or blanks, got \"" + v + "\"";
                return false;
            }
        } else if (arg == "--region") {
            if (!value(o.region)) return false;
            // Without the option region stays as it was, and buildIso writes no licence text when
            // it is empty.
            if (o.region != "us" && o.region != "eu" && o.region != "jp") {
                error = "--region is us, eu or jp, got \"" + o.region + "\"";
                return false;
            }
        } else if (arg == "--iso-tool") {
            if (!value(o.isoTool)) return false;
            // The name is run as a program, and toolArguments knows the arguments of these two.
            if (o.isoTool != "genisoimage" && o.isoTool != "xorriso") {
                error = "--iso-tool is genisoimage or xorriso, got \"" + o.isoTool + "\"";
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends here too. A tree whose name starts with a dash can be given as
            // "./-name".
            error = "unknown option " + arg;
            return false;
        } else if (o.tree.empty()) {
            o.tree = arg;
        } else {
            error = "only one TREE can be given (" + o.tree + ", " + arg + ")";
            return false;
        }
    }
    if (o.output.empty()) {
        error = "no output given (-o DISC.cue)";
        return false;
    }
    // Five characters are at least one before ".cue". The length test must come first, as size() -
    // 4 would wrap for a shorter name. The suffix also keeps the cue sheet and the .bin that
    // writeDisc derives from it apart.
    if (o.output.size() < 5 || o.output.compare(o.output.size() - 4, 4, ".cue") != 0) {
        error = "the output must be a .cue file, got \"" + o.output + "\"";
        return false;
    }
    // Audio tracks alone do not count, because track 1 is a data track made from these sources.
    if (o.tree.empty() && o.bootExe.empty() && o.files.empty() && o.xaFiles.empty()) {
        error = "nothing to put on the disc (give a TREE, --boot, --file or --xa)";
        return false;
    }
    return true;
}

}  // namespace mkdisc
