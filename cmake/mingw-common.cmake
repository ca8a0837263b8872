# Shared by the mingw-w64 toolchain files, which set _triple first.
# The posix threading flavour: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_OBJDUMP ${_triple}-objdump CACHE FILEPATH "")

# The POSIX maths constants (M_PI), as g++ on glibc always declares them.
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Wine's own diagnostics would drown the test output.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and the module carry their own C++ runtime, so nothing but Windows
# system DLLs has to be found at load time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
