/*
 * Wraps POSIX calls for files and directories. A whole-file write goes to a name made of the
 * target path and the process id, and a rename then puts it in place; the clean-up of leftovers
 * reads the pid back out of that name. No state is kept between calls, but relative paths follow
 * the process's working directory.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string fileTempName(const char* path)
{
    return std::string(path) + ".tmp" + std::to_string(getpid());
}

int fileReplace(const char* tempPath, const char* path)
{
    if (std::rename(tempPath, path) == 0) return 0;
    std::remove(tempPath);
    return -1;
}

int fileRemoveStaleTemps(const char* dir)
{
    DIR* d = opendir(dir);
    if (!d) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        const size_t mark = name.rfind(".tmp");
        // For "save.bin.tmp1234" the mark is 8 and the digits start at 12; a name that ends in
        // ".tmp" has none and stays.
        if (mark == std::string::npos || mark + 4 == name.size()) continue;
        const std::string digits = name.substr(mark + 4);
        // Nine digits stay below 1,000,000,000, so stol cannot overflow and the value fits a
        // 32-bit pid.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = pid_t(std::stol(digits));
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does,
        // under another user, so its file is kept.
        if (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM) continue;
        if (unlinkat(dirfd(d), entry->d_name, 0) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

int fileWriteWhole(const char* path, const void* data, size_t size, bool sync)
{
    const std::string temp = fileTempName(path);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; size 0
    // skips it and gives an empty file.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        p += n;
        left -= size_t(n);
    }
    if (ok && sync && fsync(fd) != 0) ok = false;
    // Runs even after an error, so the descriptor is not leaked, and a write error reported this
    // late still stops the rename.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        return -1;
    }
    return fileReplace(temp.c_str(), path);
}

int fileOpenReadFd(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Non-blocking mode is needed only for the open, which could otherwise wait on a FIFO without
    // a writer; callers get a blocking descriptor.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE* fileOpenRead(const char* path)
{
    const int fd = fileOpenReadFd(path);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

bool fileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

long long fileSize(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

int dirCreate(const char* path)
{
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return 0;
    struct stat st;
    if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -1;
    size_t slash = p.find_last_of('/');
    // Parents come first: "a/b/c" recurses to "a/b", then "a", which has no slash and ends the
    // recursion.
    if (slash != std::string::npos && slash > 0 && dirCreate(p.substr(0, slash).c_str()) != 0) return -1;
    if (mkdir(p.c_str(), 0755) == 0 || errno == EEXIST) return 0;
    return -1;
}

int dirCreateForFile(const char* path)
{
    std::string p(path);
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return 0;
    return dirCreate(p.substr(0, slash).c_str());
}

int dirSetWorking(const char* path) { return chdir(path) == 0 ? 0 : -1; }

std::string programDirectory()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    std::string exe(buffer, size_t(n));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::string absolutePath(const char* path)
{
    if (!path || !*path || path[0] == '/') return path ? path : "";
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    std::string base(cwd);
    if (base.back() != '/') base += '/';
    return base + path;
}

std::vector<std::string> dirEntries(const char* path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path);
    if (!dir) return names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    return names;
}
