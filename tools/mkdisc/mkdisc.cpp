// kivo-mkdisc: builds a PlayStation test disc (.bin + .cue) from a directory
// tree, a boot executable, XA files and CD audio tracks. See --help.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "mkdisc_image.h"
#include "mkdisc_iso.h"
#include "mkdisc_options.h"

namespace {

// A private working directory, removed with everything in it.
class WorkDir {
public:
    WorkDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivo-mkdisc-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~WorkDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv)
{
    mkdisc::Options options;
    std::string error;
    if (!mkdisc::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kivo-mkdisc: %s\n\n%s", error.c_str(), mkdisc::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(mkdisc::usage().c_str(), stdout);
        return 0;
    }
    try {
        WorkDir work;
        const std::string iso = work.path() + "/image.iso";
        mkdisc::buildIso(options, work.path(), iso);
        mkdisc::writeDisc(options, iso);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo-mkdisc: %s\n", e.what());
        return 1;
    }
    return 0;
}
