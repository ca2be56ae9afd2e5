# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the files of a Windows package are staged and
# stripped, before they are packed: signs every .exe among them (PackagingWindowsSigning.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/WindowsCodesign.cmake)
file(GLOB_RECURSE zeq_staged_programs LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*.exe)
list(SORT zeq_staged_programs)
set(zeq_staged_what "the programs of the ${CPACK_GENERATOR} package")
if(CPACK_GENERATOR STREQUAL "NSIS")
    string(APPEND zeq_staged_what ", the installer and its uninstaller")
endif()
zeq_codesign("${CPACK_ZEQ_CODESIGN_COMMAND}" "${zeq_staged_what}" ${zeq_staged_programs})
