# The one version of the project (project() in the top CMakeLists.txt), as a generated header that
# the window and zequpd report; the packages and the Windows version resource take PROJECT_VERSION
# directly.
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/ProjectVersion.h.in
               ${CMAKE_BINARY_DIR}/generated/version/ProjectVersion.h @ONLY)
add_library(zeq_version INTERFACE)
target_include_directories(zeq_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
