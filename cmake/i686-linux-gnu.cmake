# The 32-bit x86 build: Debian's i686-linux-gnu cross compiler, with the
# libraries of the i386 packages (multiarch). Its programs run natively on an
# x86-64 kernel, so the build runs its own tools and tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the i386 packages")

# The cross compiler reads /usr/include but not its multiarch folder, where
# the i386 packages keep their configuration headers (SDL's among them).
# Searched last, so that the cross C library's own headers come first.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include/i386-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include/i386-linux-gnu")
