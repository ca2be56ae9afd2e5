# The Windows packages of the updater (the Windows build's counterpart of Packaging.cmake):
#
#   cpack -G ZIP    ZEQUpdater-<version>-Windows-x86_64.zip: one folder with ZEQUpdateProgram.exe,
#                   README.txt and LICENSE.txt (and a release's ZEQ470UP.upd) side by side;
#   cpack -G NSIS   ZEQUpdater-<version>-Windows-x86_64.exe, an installer of the same files into
#                   Program Files with a Start menu entry and an uninstaller (when makensis, package
#                   nsis, is there).
#
# With ZEQ_RELEASE_UPDATE_FILE set, both carry that update file beside the program as ZEQ470UP.upd,
# checked with zequpd inspect when the program is built and again when the packages are made, as
# for the Linux packages (PackagingReleaseFile.cmake), by the build machine's zequpd
# (ZEQ_HOST_ZEQUPD, e.g. build/bin/zequpd: zequpd is not built for Windows).
#
# Build first (cmake --build build-windows --target ZEQUpdateProgram), then run cpack in the
# build folder; scripts/windows-build.sh does both.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
get_filename_component(ZEQ_PACKAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# zeq_windows_text(SOURCE OUTPUT): OUTPUT is the text file SOURCE with Windows' line ends (CRLF),
# which every Notepad shows as lines (older ones show Unix line ends as one line).
function(zeq_windows_text source output)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(written "")
    if(EXISTS ${output})
        file(READ ${output} written)
    endif()
    if(NOT written STREQUAL text)
        file(WRITE ${output} "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
set(zeq_windows_texts ${CMAKE_BINARY_DIR}/packaging)
zeq_windows_text(${ZEQ_PACKAGING_ROOT}/packaging/windows/README.txt ${zeq_windows_texts}/README.txt)
zeq_windows_text(${ZEQ_PACKAGING_ROOT}/LICENSE ${zeq_windows_texts}/LICENSE.txt)

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION .)
install(FILES ${zeq_windows_texts}/README.txt ${zeq_windows_texts}/LICENSE.txt DESTINATION .)

set(ZEQ_RELEASE_UPDATE_FILE "" CACHE FILEPATH
    "An update file that the packages carry beside the program as ZEQ470UP.upd (checked with zequpd inspect)")
set(ZEQ_HOST_ZEQUPD "" CACHE FILEPATH
    "zequpd built for the build machine (build/bin/zequpd): checks the release update file")
if(ZEQ_RELEASE_UPDATE_FILE)
    get_filename_component(zeq_release_file ${ZEQ_RELEASE_UPDATE_FILE} ABSOLUTE)
    if(NOT EXISTS ${zeq_release_file} OR IS_DIRECTORY ${zeq_release_file})
        message(FATAL_ERROR "ZEQ_RELEASE_UPDATE_FILE: no such file: ${zeq_release_file}")
    endif()
    if(NOT EXISTS "${ZEQ_HOST_ZEQUPD}")
        message(FATAL_ERROR "The Windows build checks ZEQ_RELEASE_UPDATE_FILE with the build machine's zequpd: "
                            "build it (cmake --build build --target zequpd) and pass -DZEQ_HOST_ZEQUPD=build/bin/zequpd "
                            "(scripts/windows-build.sh does both)")
    endif()
    message(STATUS "The packages carry the update file ${zeq_release_file}")

    set(zeq_release_check ${CMAKE_CURRENT_LIST_DIR}/PackagingReleaseFile.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/ReleaseSignature.cmake)
    zeq_release_signature(${zeq_release_file})
    set(zeq_release_stamp ${CMAKE_BINARY_DIR}/release/update-file.checked)
    add_custom_command(OUTPUT ${zeq_release_stamp}
        COMMAND ${CMAKE_COMMAND} -DZEQUPD=${ZEQ_HOST_ZEQUPD} -DUPDATE_FILE=${zeq_release_file}
                "-DKEYS=${zeq_release_keys}" -DSTAMP=${zeq_release_stamp} -P ${zeq_release_check}
        DEPENDS ${zeq_release_file} ${zeq_release_signature} ${zeq_release_check} ${ZEQ_HOST_ZEQUPD}
        COMMENT "Checking the release update file ${zeq_release_file}"
        VERBATIM)
    add_custom_target(zeq_release_update_file ALL DEPENDS ${zeq_release_stamp})
    add_dependencies(ZEQUpdateProgram zeq_release_update_file)

    install(CODE "
        execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DZEQUPD=${ZEQ_HOST_ZEQUPD}\"
                                \"-DUPDATE_FILE=${zeq_release_file}\" \"-DKEYS=${zeq_release_keys}\"
                                -P \"${zeq_release_check}\"
                        RESULT_VARIABLE zeq_release_status)
        if(NOT zeq_release_status EQUAL 0)
            message(FATAL_ERROR \"The release update file was not packed\")
        endif()")
    install(FILES ${zeq_release_file} RENAME ZEQ470UP.upd DESTINATION .)
    if(zeq_release_signature)
        install(FILES ${zeq_release_signature} RENAME ZEQ470UP.upd.minisig DESTINATION .)
    endif()
endif()

set(CPACK_PACKAGE_NAME ZEQUpdater)
set(CPACK_PACKAGE_VENDOR "ZEQ-470 updater project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ZEQ-470 USB device")
# The file name, version and display name are set when cpack runs (PackagingWindowsProject.cmake):
# a release's version names its firmware (ReleaseVersion.cmake).
set(CPACK_ZEQ_PROJECT_VERSION ${PROJECT_VERSION})
if(ZEQ_RELEASE_UPDATE_FILE)
    set(CPACK_ZEQ_RELEASE_UPDATE_FILE ${zeq_release_file})
    set(CPACK_ZEQ_ZEQUPD ${ZEQ_HOST_ZEQUPD})
endif()
set(CPACK_PACKAGE_INSTALL_DIRECTORY "ZEQ-470 Updater")
set(CPACK_RESOURCE_FILE_LICENSE ${ZEQ_PACKAGING_ROOT}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsProject.cmake)

set(CPACK_GENERATOR ZIP)
find_program(ZEQ_MAKENSIS makensis)
if(ZEQ_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
endif()

# The installer: 64-bit Program Files, a Start menu entry for the program, an uninstaller.
set(CPACK_NSIS_EXECUTABLE ${ZEQ_MAKENSIS})
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "ZEQ-470 Updater")
set(CPACK_NSIS_INSTALLED_ICON_NAME ZEQUpdateProgram.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/source/app/ZEQUpdateProgram-resources/ZEQUpdateProgram.ico)
set(CPACK_NSIS_MUI_UNIICON ${CPACK_NSIS_MUI_ICON})
set(CPACK_PACKAGE_EXECUTABLES ZEQUpdateProgram "ZEQ-470 Updater")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# A 64-bit installer like the program (Debian's makensis has the amd64 stubs).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

include(CPack)
