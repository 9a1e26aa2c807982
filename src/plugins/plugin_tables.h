// The "no library" state of the entry tables.
#pragma once

#include <type_traits>

#include "plugins/plugins.h"

// An entry that does nothing and returns Result (null for pointers). With 0
// it is what every entry holds while no library is bound, so that the core
// can run without libraries; the defaults of missing exports that only
// return a constant are the same routines.
template <typename Fn, int Result = 0>
struct Constant;
template <typename R, typename... A, int Result>
struct Constant<R(PLUGIN_CALL*)(A...), Result> {
    static R PLUGIN_CALL call(A...)
    {
        if constexpr (std::is_pointer_v<R>) return nullptr;
        else if constexpr (!std::is_void_v<R>) return R(Result);
    }
};

template <typename Fn>
using Unbound = Constant<Fn, 0>;

// Puts every entry of one table back to its unbound routine; the entries
// that may be null (the configure entries of the five fixed kinds
// included) become null.
void pluginsUnbind(GpuLibrary& table);
void pluginsUnbind(CdrLibrary& table);
void pluginsUnbind(SpuLibrary& table);
void pluginsUnbind(PadLibrary& table);
void pluginsUnbind(NetLibrary& table);

// The same for all six tables.
void pluginsResetTables();
