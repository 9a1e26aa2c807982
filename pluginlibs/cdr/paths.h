// Finding the files an image names: relative to the image's folder, with
// the fallbacks that renamed or copied images need.
#pragma once

#include <optional>
#include <string>

namespace cdr {

// The folder part of a path ("" for a bare name).
std::string folderOf(const std::string& path);

// A file named inside an image description (a cue sheet's FILE), taken
// relative to the description's folder; '\' separates folders too. When the
// name does not exist as written, a case-insensitive match is used, then the
// only file with the same name but another extension. Absolute names and
// ".." are refused (DiscError), and so is a symbolic link that leads out of
// the folder, so an image only reaches files beside it.
std::string resolveReference(const std::string& folder, const std::string& name);

// The file beside path that has the same name with another extension
// (letter case ignored), if there is one.
std::optional<std::string> findSibling(const std::string& path, const std::string& extension);

}  // namespace cdr
