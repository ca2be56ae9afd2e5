# The one version of the project (project() in the top CMakeLists.txt) and the day it was
# released, ZEQ_RELEASE_DATE (YYYY-MM-DD): the window and zequpd report the version through a
# generated header; the packages (their changelog, the AppStream release, the manual pages) take
# both from here, the Windows version resource the version. A new version changes both lines together.
set(ZEQ_RELEASE_DATE 2026-12-16)

# Included again by a project that packs an already built updater (tests/desktop/release_project).
if(TARGET zeq_version)
    return()
endif()
string(SUBSTRING ${ZEQ_RELEASE_DATE} 0 4 ZEQ_RELEASE_YEAR) # the copyright year zequpd --version names
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/ProjectVersion.h.in
               ${CMAKE_BINARY_DIR}/generated/version/ProjectVersion.h @ONLY)
add_library(zeq_version INTERFACE)
target_include_directories(zeq_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
