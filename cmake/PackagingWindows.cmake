# The Windows packages of the updater (the Windows build's counterpart of Packaging.cmake):
#
#   cpack -G ZIP    ZEQUpdater-<version>-Windows-x86_64.zip: one folder with ZEQUpdateProgram.exe,
#                   README.txt and LICENSE.txt (and a release's ZEQ470UP.upd) side by side;
#   cpack -G NSIS   ZEQUpdater-<version>-Windows-x86_64.exe, an installer of the same files into
#                   Program Files with a Start-menu entry and an uninstaller, in the program's
#                   twelve languages (packaging/windows/NSIS.template.in; when makensis, package
#                   nsis, is there);
#   cmake --build . --target zeq_msi
#                   ZEQUpdater-<version>-Windows-x86_64.msi, the same files per machine for managed
#                   deployment (PackagingWindowsMsi.cmake; when wixl, package wixl, is there).
#
# zequpd.exe goes into every package beside the program when the build makes it (a target
# zequpd). With ZEQ_RELEASE_UPDATE_FILE set, the packages carry that update file beside the program
# as ZEQ470UP.upd, checked with zequpd inspect when the program is built and again when the
# packages are made, as for the Linux packages (PackagingReleaseFile.cmake), by the build
# machine's zequpd (ZEQ_HOST_ZEQUPD, e.g. build/bin/zequpd). With a code-signing certificate
# (PackagingWindowsSigning.cmake) every program in them, the installer, its uninstaller and the
# MSI are signed.
#
# Build first (cmake --build build-windows --target ZEQUpdateProgram), then run cpack in the
# build folder; scripts/windows-build.sh does both, and makes the MSI.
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
if(TARGET zequpd)
    install(TARGETS zequpd RUNTIME DESTINATION .)
endif()
install(FILES ${zeq_windows_texts}/README.txt ${zeq_windows_texts}/LICENSE.txt DESTINATION .)

# A cross-build cannot run its own zequpd.exe: the release's update file is checked with the build
# machine's zequpd.
if(ZEQ_RELEASE_UPDATE_FILE AND NOT EXISTS "${ZEQ_HOST_ZEQUPD}")
    message(FATAL_ERROR "The Windows build checks ZEQ_RELEASE_UPDATE_FILE with the build machine's zequpd: "
                        "build it (cmake --build build --target zequpd) and pass -DZEQ_HOST_ZEQUPD=build/bin/zequpd "
                        "(scripts/windows-build.sh does both)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PackagingReleaseFile.cmake)
zeq_release_update_file(ZEQUPD ${ZEQ_HOST_ZEQUPD} DEPENDS ${ZEQ_HOST_ZEQUPD})
if(zeq_release_file)
    zeq_install_release_update_file(ZEQUPD ${ZEQ_HOST_ZEQUPD} DESTINATION .)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsSigning.cmake)

set(CPACK_PACKAGE_NAME ZEQUpdater)
set(CPACK_PACKAGE_VENDOR "ZEQ-470 updater project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ZEQ-470 USB device")
# The file name, version and display name are set when cpack runs (PackagingWindowsProject.cmake):
# a release's version names its firmware (ReleaseVersion.cmake).
set(CPACK_ZEQ_PROJECT_VERSION ${PROJECT_VERSION})
if(zeq_release_file)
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

# The programs of the zip and the installer are signed once staged and stripped.
set(CPACK_ZEQ_CODESIGN_COMMAND "${ZEQ_CODESIGN_COMMAND}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsSignStaged.cmake)

# The program's icon (WindowsApplication.cmake draws it) for the installer and the MSI.
if(NOT ZEQ_WINDOWS_ICON)
    set(ZEQ_WINDOWS_ICON ${CMAKE_BINARY_DIR}/source/app/ZEQUpdateProgram-resources/ZEQUpdateProgram.ico)
endif()

# The installer: 64-bit Program Files, from the project's own template.
set(CPACK_MODULE_PATH ${ZEQ_PACKAGING_ROOT}/packaging/windows ${CMAKE_MODULE_PATH})
set(CPACK_NSIS_EXECUTABLE ${ZEQ_MAKENSIS})
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "ZEQ-470 Updater")
set(CPACK_NSIS_MUI_ICON ${ZEQ_WINDOWS_ICON})
set(CPACK_NSIS_MUI_UNIICON ${ZEQ_WINDOWS_ICON})
# A 64-bit installer like the program (Debian's makensis has the amd64 stubs).
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
include(CPack)

# The MSI (PackagingWindowsMsi.cmake reads its settings from msi-settings.cmake).
find_program(ZEQ_WIXL wixl)
find_program(ZEQ_MSIBUILD msibuild)
if(ZEQ_WIXL AND ZEQ_MSIBUILD)
    set(zeq_msi_settings ${CMAKE_BINARY_DIR}/packaging/msi-settings.cmake)
    set(ZEQ_MSI_RELEASE_FILE "")
    if(ZEQ_RELEASE_UPDATE_FILE)
        set(ZEQ_MSI_RELEASE_FILE ${zeq_release_file})
    endif()
    file(CONFIGURE OUTPUT ${zeq_msi_settings} @ONLY CONTENT [[
set(ZEQ_MSI_BUILD_DIR "@CMAKE_BINARY_DIR@")
set(ZEQ_MSI_PROJECT_VERSION "@PROJECT_VERSION@")
set(ZEQ_MSI_VENDOR "@CPACK_PACKAGE_VENDOR@")
set(ZEQ_MSI_SUMMARY "@CPACK_PACKAGE_DESCRIPTION_SUMMARY@")
set(ZEQ_MSI_ICON "@ZEQ_WINDOWS_ICON@")
set(ZEQ_MSI_TEMPLATE "@ZEQ_PACKAGING_ROOT@/packaging/windows/ZEQUpdater.wxs.in")
set(ZEQ_MSI_RELEASE_FILE "@ZEQ_MSI_RELEASE_FILE@")
set(ZEQ_MSI_ZEQUPD "@ZEQ_HOST_ZEQUPD@")
set(ZEQ_MSI_CODESIGN_COMMAND "@ZEQ_CODESIGN_COMMAND@")
set(ZEQ_MSI_WIXL "@ZEQ_WIXL@")
set(ZEQ_MSI_MSIBUILD "@ZEQ_MSIBUILD@")
]])
    add_custom_target(zeq_msi
        COMMAND ${CMAKE_COMMAND} -DSETTINGS=${zeq_msi_settings} -P ${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsMsi.cmake
        COMMENT "Making the MSI package"
        VERBATIM)
    add_dependencies(zeq_msi ZEQUpdateProgram)
    if(TARGET zequpd)
        add_dependencies(zeq_msi zequpd)
    endif()
endif()
