/*
 * Writes a buffer to a uniquely named file beside the target, syncs it and renames it over the
 * target, removing it again if a step fails.
 */
#include "atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kivo::gpu {

int writeFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty()) return -1;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    // mkstemp makes the file private; give it the permissions of a new file.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes straight back. A mask of 022
    // gives mode 0644.
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again.
    while (ok && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // Synced before the rename, so that after a crash the name does not lead to unwritten data.
    ok = ok && fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return -1;
    }
    return 0;
}

}  // namespace kivo::gpu
