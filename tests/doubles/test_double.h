// The test's handle on a test double: the same loaded library the host
// binds (dlopen returns the loaded object again), so that the test can set
// the double's answers before the host calls it and read the calls after.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class TestDouble {
public:
    // file: "libkivo_double_gpu.so" and so on, in KIVO_DOUBLES_DIR.
    explicit TestDouble(const std::string& file) : path_(std::string(KIVO_DOUBLES_DIR) + "/" + file)
    {
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error("cannot load " + path_);
        calls_ = find<const char* (*)()>("doubleCalls");
        clear_ = find<void (*)()>("doubleClear");
        set_ = find<void (*)(const char*, int64_t)>("doubleSet");
        get_ = find<int64_t (*)(const char*)>("doubleGet");
        clear();
    }
    ~TestDouble() { dlclose(handle_); }
    TestDouble(const TestDouble&) = delete;
    TestDouble& operator=(const TestDouble&) = delete;

    const std::string& path() const { return path_; }
    std::string calls() const { return calls_(); }
    void clear() { clear_(); }
    void set(const char* name, int64_t value) { set_(name, value); }
    int64_t get(const char* name) const { return get_(name); }
    // How often the host called an export.
    int64_t count(const char* exportName) const { return get(("calls." + std::string(exportName)).c_str()); }
    // A function pointer the double kept (a callback it was handed).
    template <typename Fn>
    Fn pointer(const char* name) const
    {
        return reinterpret_cast<Fn>(static_cast<intptr_t>(get(name)));
    }

private:
    template <typename Fn>
    Fn find(const char* name)
    {
        void* p = dlsym(handle_, name);
        if (!p) throw std::runtime_error(path_ + " has no " + name);
        return reinterpret_cast<Fn>(p);
    }

    std::string path_;
    void* handle_ = nullptr;
    const char* (*calls_)() = nullptr;
    void (*clear_)() = nullptr;
    void (*set_)(const char*, int64_t) = nullptr;
    int64_t (*get_)(const char*) = nullptr;
};
