# Cross-build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads
# variant), tests run through Wine. Executables are linked statically: they
# import only system DLLs and run from any folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Only the MinGW sysroot: never the build machine's headers and libraries.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# MinGW's GCC 12 reports a false -Wrestrict inside std::string's operator+
# ("@" + name; GCC bug 105651), which warnings-as-errors would make fatal.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
