// The "no library" state of the entry tables.
#pragma once

#include <type_traits>

#include "plugins/plugins.h"

// An entry that does nothing and returns zero: what every entry holds while
// no library is bound, so that the core can run without libraries.
template <typename Fn>
struct Unbound;
template <typename R, typename... A>
struct Unbound<R(PLUGIN_CALL*)(A...)> {
    static R PLUGIN_CALL call(A...)
    {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Puts every entry of the six tables back to its unbound routine.
void pluginsResetTables();
