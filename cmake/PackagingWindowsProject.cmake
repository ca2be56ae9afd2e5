# Read by cpack once per generator (the Windows packages): the version, which for a release names
# its firmware (ReleaseVersion.cmake), in the file name and the installer's display name; the zip
# unpacks into one folder named like the file; the installer lays the files straight into the
# folder the user chooses, and with a certificate (PackagingWindowsSigning.cmake) makensis has the
# installer and its uninstaller signed as it writes them (CPACK_ZEQ_NSIS_SIGNING, in the
# installer's template; the uninstaller is made with the installer and written out unchanged when
# it installs).
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.cmake)
set(CPACK_PACKAGE_VERSION ${CPACK_ZEQ_PROJECT_VERSION})
if(CPACK_ZEQ_RELEASE_UPDATE_FILE)
    zeq_release_package_version(CPACK_PACKAGE_VERSION ${CPACK_ZEQ_PROJECT_VERSION} ${CPACK_ZEQ_ZEQUPD}
                                ${CPACK_ZEQ_RELEASE_UPDATE_FILE})
endif()
set(CPACK_PACKAGE_FILE_NAME "ZEQUpdater-${CPACK_PACKAGE_VERSION}-Windows-x86_64")
set(CPACK_NSIS_DISPLAY_NAME "ZEQ-470 Updater ${CPACK_PACKAGE_VERSION}")

if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

set(CPACK_ZEQ_NSIS_SIGNING "")
if(CPACK_ZEQ_CODESIGN_COMMAND)
    set(zeq_sign_command "")
    foreach(word IN LISTS CPACK_ZEQ_CODESIGN_COMMAND)
        string(APPEND zeq_sign_command "\"${word}\" ")
    endforeach()
    set(CPACK_ZEQ_NSIS_SIGNING "  !finalize '${zeq_sign_command}\"%1\"' = 0\n  !uninstfinalize '${zeq_sign_command}\"%1\"' = 0")
endif()
