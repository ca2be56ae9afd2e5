# Cross-building for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix,
# the POSIX-threads flavour, so std::thread and the pthread primitives work):
#
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
#
# Executables are linked fully static (the C and C++ runtimes and winpthreads included), so they
# import system DLLs only and run from any folder. Programs of the build run under Wine where the
# build runs them (test discovery, CTest): CMAKE_CROSSCOMPILING_EMULATOR; the project replaces the
# plain `wine` by its own wrapper with a private Wine prefix (cmake/Windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEQ_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEQ_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEQ_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEQ_MINGW_HOST}-windres)

# Libraries and headers only from the cross compiler's folders (and what the project adds to
# CMAKE_FIND_ROOT_PATH); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEQ_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ZEQ_WINE wine)
if(ZEQ_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEQ_WINE})
endif()
