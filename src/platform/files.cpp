#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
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

int fileWriteWhole(const char* path, const void* data, size_t size)
{
    const std::string temp = fileTempName(path);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        p += n;
        left -= size_t(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        return -1;
    }
    return fileReplace(temp.c_str(), path);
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
