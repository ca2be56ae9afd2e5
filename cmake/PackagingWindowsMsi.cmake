# Makes the MSI package of a Windows build (the target zeq_msi of PackagingWindows.cmake):
#
#   cmake -DSETTINGS=<build>/packaging/msi-settings.cmake -P PackagingWindowsMsi.cmake
#
# installs the build (stripped, as cpack does) into a staging folder, signs its programs when the
# build has a certificate (PackagingWindowsSigning.cmake), writes the WiX source from
# packaging/windows/ZEQUpdater.wxs.in with one component per staged file, and builds
# <build>/ZEQUpdater-<version>-Windows-x86_64.msi with msitools' wixl; then signs the MSI.
# zequpd.exe, when the build makes it, is the feature CommandLine, whose component also appends
# the install folder to the system PATH (an Environment table, which wixl 0.101 cannot write: it
# is added afterwards with msibuild).
#
# MSI versions are three numbers (major and minor up to 255, build up to 65535), and a major
# upgrade compares all three; a release carrying firmware (0.1.0+fw1.23, ReleaseVersion.cmake)
# must order after 0.1.0 and a release of older firmware, and before 0.1.1. So the package
# version MAJOR.MINOR.PATCH[+fwN.NN] becomes the MSI version MAJOR.MINOR.(PATCH * 1000 + NNN):
# 0.1.0 is 0.1.0, 0.1.0+fw1.23 is 0.1.123, 0.1.1 is 0.1.1000 (PATCH up to 64).
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsCodesign.cmake)

# zeq_msi_version(VAR PACKAGE_VERSION): VAR is the MSI version of PACKAGE_VERSION (see above).
function(zeq_msi_version var package_version)
    if(NOT package_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\+fw([0-9])\\.([0-9][0-9]))?$")
        message(FATAL_ERROR "The MSI cannot carry the version ${package_version} (MAJOR.MINOR.PATCH[+fwN.NN])")
    endif()
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(patch ${CMAKE_MATCH_3})
    set(firmware 0)
    if(CMAKE_MATCH_4)
        math(EXPR firmware "${CMAKE_MATCH_5} * 100 + ${CMAKE_MATCH_6}")
    endif()
    if(major GREATER 255 OR minor GREATER 255 OR patch GREATER 64)
        message(FATAL_ERROR "The MSI cannot carry the version ${package_version}: at most 255.255.64")
    endif()
    math(EXPR build "${patch} * 1000 + ${firmware}")
    set(${var} ${major}.${minor}.${build} PARENT_SCOPE)
endfunction()

# zeq_xml_text(VAR TEXT): TEXT with the characters XML reserves escaped, for attribute values.
function(zeq_xml_text var text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# run(WHAT COMMAND...): runs COMMAND in the working folder ${work}, and fails with its output
# when it fails.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out
                    WORKING_DIRECTORY ${work})
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}")
    endif()
endfunction()

set(package_version ${ZEQ_MSI_PROJECT_VERSION})
if(ZEQ_MSI_RELEASE_FILE)
    zeq_release_package_version(package_version ${ZEQ_MSI_PROJECT_VERSION} ${ZEQ_MSI_ZEQUPD} ${ZEQ_MSI_RELEASE_FILE})
endif()
zeq_msi_version(msi_version ${package_version})

set(work ${ZEQ_MSI_BUILD_DIR}/_msi)
set(staging ${work}/staging)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
run("Installing the build into ${staging}"
    ${CMAKE_COMMAND} --install ${ZEQ_MSI_BUILD_DIR} --prefix ${staging} --strip)

file(GLOB staged RELATIVE ${staging} ${staging}/*)
list(SORT staged)
set(programs "")
foreach(name IN LISTS staged)
    if(IS_DIRECTORY ${staging}/${name})
        message(FATAL_ERROR "The MSI lays out one folder: the install made a folder ${name}")
    endif()
    if(name MATCHES "\\.exe$")
        list(APPEND programs ${staging}/${name})
    endif()
endforeach()
zeq_codesign("${ZEQ_MSI_CODESIGN_COMMAND}" "the programs of the MSI" ${programs})

# One component per file, each its own key path, so Windows Installer tracks every file alone.
set(components "")
set(updater_refs "")
set(command_line_refs "")
foreach(name IN LISTS staged)
    string(MAKE_C_IDENTIFIER "${name}" id)
    zeq_xml_text(source "staging/${name}")
    zeq_xml_text(file_name "${name}")
    set(extra "")
    if(name STREQUAL "ZEQUpdateProgram.exe")
        set(extra "\n              <Shortcut Id=\"MenuEntry\" Directory=\"ProgramMenuFolder\" Name=\"ZEQ-470 Updater\" Target=\"[#f_${id}]\" WorkingDirectory=\"INSTALLDIR\" Description=\"Updates the firmware of the ZEQ-470\"/>")
    endif()
    string(APPEND components
        "          <Component Id=\"c_${id}\" Guid=\"*\" Win64=\"yes\">\n"
        "            <File Id=\"f_${id}\" Name=\"${file_name}\" Source=\"${source}\" KeyPath=\"yes\"/>${extra}\n"
        "          </Component>\n")
    if(name STREQUAL "zequpd.exe")
        set(command_line_component c_${id})
        string(APPEND command_line_refs "      <ComponentRef Id=\"c_${id}\"/>\n")
    else()
        string(APPEND updater_refs "      <ComponentRef Id=\"c_${id}\"/>\n")
    endif()
endforeach()
set(command_line_feature "")
if(command_line_refs)
    string(CONCAT command_line_feature
        "    <Feature Id=\"CommandLine\" Title=\"zequpd, the command-line tool, on the system PATH\" Level=\"1\" AllowAdvertise=\"no\">\n"
        "${command_line_refs}    </Feature>")
endif()

zeq_xml_text(vendor "${ZEQ_MSI_VENDOR}")
zeq_xml_text(summary "${ZEQ_MSI_SUMMARY}")
# wixl takes sources relative to its working folder only: the icon is copied beside the staging.
file(COPY_FILE ${ZEQ_MSI_ICON} ${work}/ZEQUpdateProgram.ico)
set(icon ZEQUpdateProgram.ico)
configure_file(${ZEQ_MSI_TEMPLATE} ${work}/ZEQUpdater.wxs @ONLY)

set(msi ${work}/ZEQUpdater.msi)
run("wixl" ${ZEQ_MSI_WIXL} --arch x64 --output ${msi} ZEQUpdater.wxs)

if(command_line_refs)
    # The folder appended to the system PATH on install and taken off on removal: "=" sets,
    # "-" removes with the component, "*" is the system's environment, "[~];" appends.
    file(WRITE ${work}/Environment.idt
        "Environment\tName\tValue\tComponent_\n"
        "s72\tl255\tL255\ts72\n"
        "Environment\tEnvironment\n"
        "CommandLineOnPath\t=-*Path\t[~];[INSTALLDIR]\t${command_line_component}\n")
    run("msibuild (the PATH entry)" ${ZEQ_MSI_MSIBUILD} ${msi} -i ${work}/Environment.idt
        -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
        -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)")
endif()

zeq_codesign("${ZEQ_MSI_CODESIGN_COMMAND}" "the MSI" ${msi})

set(output ${ZEQ_MSI_BUILD_DIR}/ZEQUpdater-${package_version}-Windows-x86_64.msi)
file(RENAME ${msi} ${output})
message(STATUS "Made ${output} (MSI version ${msi_version})")
