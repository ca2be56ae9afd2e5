# Warnings for the project's own code (not for JUCE's module sources).
add_library(zeq_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # A function nothing calls is dead code left behind: it stops the build rather than warn.
    target_compile_options(zeq_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers
                                                  -Werror=unused-function)
endif()
if(ZEQ_WARNINGS_AS_ERRORS)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(zeq_warnings INTERFACE -Werror)
    endif()
endif()
