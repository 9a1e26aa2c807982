// The SPU library as the host sees it: loaded with dlopen from the build's
// Plugin folder, every export looked up by name.
#pragma once

#include <dlfcn.h>

#include <string>

#include "plugin_interface.h"

namespace spu_test {

// Opens a shared library and resolves its exports into typed function pointers that callers use
// like member functions. Nothing may be called until load has returned true, because before that
// the pointers are null. The destructor closes the library, so a pointer copied out of the struct
// must not be used once the struct is gone.
struct SpuLibrary {
    void* handle = nullptr;
    PSEgetLibTypeFn PSEgetLibType = nullptr;
    PSEgetLibNameFn PSEgetLibName = nullptr;
    PSEgetLibVersionFn PSEgetLibVersion = nullptr;
    SPUinitFn SPUinit = nullptr;
    SPUshutdownFn SPUshutdown = nullptr;
    SPUopenFn SPUopen = nullptr;
    SPUcloseFn SPUclose = nullptr;
    SPUconfigureFn SPUconfigure = nullptr;
    SPUaboutFn SPUabout = nullptr;
    SPUtestFn SPUtest = nullptr;
    SPUwriteRegisterFn SPUwriteRegister = nullptr;
    SPUreadRegisterFn SPUreadRegister = nullptr;
    SPUwriteDMAFn SPUwriteDMA = nullptr;
    SPUreadDMAFn SPUreadDMA = nullptr;
    SPUwriteDMAMemFn SPUwriteDMAMem = nullptr;
    SPUreadDMAMemFn SPUreadDMAMem = nullptr;
    SPUplayADPCMchannelFn SPUplayADPCMchannel = nullptr;
    SPUfreezeFn SPUfreeze = nullptr;
    SPUregisterCallbackFn SPUregisterCallback = nullptr;
    SPUasyncFn SPUasync = nullptr;
    SPUsetCDDAsourceFn SPUsetCDDAsource = nullptr;
    SPUsetWavOutputFn SPUsetWavOutput = nullptr;
    std::string missing;   // the first export that could not be found

    bool load(const std::string& path)
    {
        // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call, and
        // RTLD_LOCAL keeps the library's symbols from satisfying lookups of libraries loaded
        // later.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The loader's message shares the field with a missing name, so a caller prints one
            // string for either failure.
            missing = dlerror();
            return false;
        }
        // Taking entry by reference fills the member itself, and its type supplies the cast, which
        // needs the reference stripped.
        auto bind = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
            // Later failures keep the first name, while the remaining lookups still run.
            if (!entry && missing.empty()) missing = name;
        };
        bind(PSEgetLibType, "PSEgetLibType");
        bind(PSEgetLibName, "PSEgetLibName");
        bind(PSEgetLibVersion, "PSEgetLibVersion");
        bind(SPUinit, "SPUinit");
        bind(SPUshutdown, "SPUshutdown");
        bind(SPUopen, "SPUopen");
        bind(SPUclose, "SPUclose");
        bind(SPUconfigure, "SPUconfigure");
        bind(SPUabout, "SPUabout");
        bind(SPUtest, "SPUtest");
        bind(SPUwriteRegister, "SPUwriteRegister");
        bind(SPUreadRegister, "SPUreadRegister");
        bind(SPUwriteDMA, "SPUwriteDMA");
        bind(SPUreadDMA, "SPUreadDMA");
        bind(SPUwriteDMAMem, "SPUwriteDMAMem");
        bind(SPUreadDMAMem, "SPUreadDMAMem");
        bind(SPUplayADPCMchannel, "SPUplayADPCMchannel");
        bind(SPUfreeze, "SPUfreeze");
        bind(SPUregisterCallback, "SPUregisterCallback");
        bind(SPUasync, "SPUasync");
        bind(SPUsetCDDAsource, "SPUsetCDDAsource");
        bind(SPUsetWavOutput, "SPUsetWavOutput");
        return missing.empty();
    }
    ~SpuLibrary()
    {
        if (handle) dlclose(handle);
    }
};

}  // namespace spu_test
