# The hardening a distribution gives its own programs (Debian's dpkg-buildflags with
# hardening=+all), for every C and C++ target defined after this file is included, the JUCE
# modules among them. ZEQ_HARDENING (top CMakeLists.txt) switches it on or off.
#
#   Linux     -fstack-protector-strong        a canary in every function with a local array or
#                                             address taken (__stack_chk_fail)
#             -D_FORTIFY_SOURCE=2             glibc's checked string and memory functions
#                                             (__memcpy_chk, ...); they need optimisation, so not
#                                             in a Debug build, and not in an AddressSanitizer or
#                                             ThreadSanitizer build, whose own versions of those
#                                             functions the checked ones would bypass
#             -Wl,-z,relro,-z,now             relocations resolved at start (BIND_NOW), then the
#                                             table made read-only
#             PIE                             position-independent executables (-fPIE, -pie)
#   Windows   -fstack-protector-strong, -D_FORTIFY_SOURCE=2 (MinGW-w64's libssp, linked statically
#             into the program like the rest of the runtime)
#             -Wl,--dynamicbase,--nxcompat,--high-entropy-va
#                                             ASLR with a 64-bit address space and a
#                                             non-executable stack and heap (binutils 2.40 sets
#                                             them by default already; named so that an older
#                                             linker does the same). PE has no counterpart of
#                                             RELRO or BIND_NOW.
#
# The package tier shows the result on the packaged programs (lintian's hardening tags,
# readelf -d), the windows tier on the .exe (its DllCharacteristics).
if(NOT ZEQ_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

set(zeq_c_or_cxx "$<COMPILE_LANGUAGE:C,CXX>")
add_compile_options("$<${zeq_c_or_cxx}:-fstack-protector-strong>")
# Also when linking: MinGW-w64's compiler then links libssp, which holds the canary's check and
# the fortified functions (glibc holds them itself).
add_link_options(-fstack-protector-strong)

set(zeq_fortify ON)
if(ZEQ_SANITIZE MATCHES "address|thread")
    set(zeq_fortify OFF)
endif()
if(zeq_fortify)
    # A compiler that defines it already (some distributions' do) would warn of the redefinition.
    set(zeq_optimised "$<AND:${zeq_c_or_cxx},$<NOT:$<CONFIG:Debug>>>")
    add_compile_options("$<${zeq_optimised}:-U_FORTIFY_SOURCE>" "$<${zeq_optimised}:-D_FORTIFY_SOURCE=2>")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    add_link_options(-Wl,--dynamicbase,--nxcompat,--high-entropy-va)
else()
    add_link_options(-Wl,-z,relro,-z,now)
    # With CMAKE_POSITION_INDEPENDENT_CODE on, executables are then compiled and linked as PIE
    # explicitly, not only where the compiler does so by default.
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
endif()
