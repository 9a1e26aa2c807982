/*
 * Finds the files that belong to an image, trying the exact name first and looser matches after
 * it. resolveReference refuses absolute names and ".." from the text alone, then passes the file
 * it found through within(), which compares the paths with links resolved. A looser match counts
 * only when exactly one file fits, so an ambiguous name ends as not found.
 */
#include "paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "disc.h"
#include "text_lines.h"

namespace cdr {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& p)
{
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The entries of a folder whose lower-case name satisfies the test.
std::vector<fs::path> matching(const fs::path& folder, bool (*test)(const std::string&, const std::string&), const std::string& key)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // An empty folder stands for the current directory. An error ends the walk with the files
    // found so far.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (isFile(it->path()) && test(lower(it->path().filename().string()), key)) found.push_back(it->path());
    }
    return found;
}

bool sameName(const std::string& name, const std::string& key) { return name == key; }
// A renamed data file: same stem, and not one of the describing files.
bool sameStem(const std::string& name, const std::string& key)
{
    // matching() passes names already lowered, so lower-case extensions are enough here, and the
    // key must be lowered too.
    const std::string ext = fs::path(name).extension().string();
    for (const char* text : {".cue", ".ccd", ".sub", ".sbi", ".m3u", ".cfg"})
        if (ext == text) return false;
    return fs::path(name).stem().string() == key;
}

// Whether path, with every link resolved, lies inside folder.
bool within(const std::string& folder, const fs::path& path)
{
    std::error_code ec;
    const fs::path base = fs::canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return false;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return false;
    // Compares whole components, not characters: "/a/img2/x" is not inside "/a/img" although the
    // text begins alike.
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t)
        if (t == target.end() || *b != *t) return false;
    return true;
}

}  // namespace

std::string folderOf(const std::string& path)
{
    // The slash is kept, so a file name can be appended directly.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string resolveReference(const std::string& folder, const std::string& name)
{
    std::string relative = name;
    // Done before the checks, so that "..\x" splits into parts and its ".." is seen.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path rel(relative);
    if (relative.empty() || rel.is_absolute() || rel.has_root_name())
        throw DiscError("the file \"" + name + "\" must be named relative to the image's folder");
    for (const fs::path& part : rel)
        if (part == "..") throw DiscError("the file \"" + name + "\" lies outside the image's folder");

    const fs::path full = fs::path(folder) / rel;
    auto inside = [&](const fs::path& found) {
        // A symbolic link is followed to where it leads: that too must lie
        // in the image's folder.
        if (!within(folder, found))
            throw DiscError("the file \"" + name + "\" leads outside the image's folder");
        return found.string();
    };
    if (isFile(full)) return inside(full);
    const fs::path parent = full.parent_path();
    const std::string wanted = lower(full.filename().string());
    if (auto same = matching(parent, sameName, wanted); same.size() == 1) return inside(same.front());
    // Lets a sheet that names "game.bin" open "game.img", provided no second candidate with that
    // stem exists.
    if (auto renamed = matching(parent, sameStem, lower(full.stem().string())); renamed.size() == 1)
        return inside(renamed.front());
    throw DiscError("the file \"" + name + "\" is missing (looked for " + full.string() + ")");
}

std::optional<std::string> findSibling(const std::string& path, const std::string& extension)
{
    const fs::path p(path);
    fs::path wanted = p;
    wanted.replace_extension(extension);
    if (isFile(wanted)) return wanted.string();
    const auto same = matching(p.parent_path(), sameName, lower(wanted.filename().string()));
    if (same.size() == 1) return same.front().string();
    return std::nullopt;
}

}  // namespace cdr
