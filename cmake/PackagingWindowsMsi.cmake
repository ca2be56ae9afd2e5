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
# Windows Installer compares the first three numbers of a version (major and minor up to 255,
# build up to 65535) and ignores a fourth. A release carrying firmware (0.1.0+fw1.23,
# ReleaseVersion.cmake) has the firmware as that fourth number, 0.1.0.123, so Add/Remove Programs
# shows which it carries; and the major upgrade also replaces an installed product of the same
# three numbers (the same updater with other firmware), as WiX's AllowSameVersionUpgrades does,
# which wixl 0.101 lacks: its Upgrade table is written here. An older updater is refused.
include(${SETTINGS})
# The one identity of the product across all its versions: never change it.
set(upgrade_code A84BCFC7-11F8-4E4A-8152-E8A091C35873)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsCodesign.cmake)

# zeq_msi_version(VAR UPGRADE_VAR PACKAGE_VERSION): VAR is the MSI version of PACKAGE_VERSION
# (see above), UPGRADE_VAR its first three numbers.
function(zeq_msi_version var upgrade_var package_version)
    if(NOT package_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\+fw([0-9])\\.([0-9][0-9]))?$")
        message(FATAL_ERROR "The MSI cannot carry the version ${package_version} (MAJOR.MINOR.PATCH[+fwN.NN])")
    endif()
    if(CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
        message(FATAL_ERROR "The MSI cannot carry the version ${package_version}: at most 255.255.65535")
    endif()
    set(upgrade ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
    set(version ${upgrade})
    if(CMAKE_MATCH_4)
        math(EXPR firmware "${CMAKE_MATCH_5} * 100 + ${CMAKE_MATCH_6}")
        set(version ${version}.${firmware})
    endif()
    set(${var} ${version} PARENT_SCOPE)
    set(${upgrade_var} ${upgrade} PARENT_SCOPE)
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
zeq_msi_version(msi_version upgrade_version ${package_version})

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

# Every product of the UpgradeCode up to this version (this one included) is removed first
# (MigrateFeatures: 1, VersionMaxInclusive: 0x200); a newer one stops the install (OnlyDetect: 2,
# and MajorUpgrade's launch condition on WIX_DOWNGRADE_DETECTED).
file(WRITE ${work}/Upgrade.idt
    "UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty\n"
    "s38\tS20\tS20\tS255\ti4\tS255\ts72\n"
    "Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\n"
    "{${upgrade_code}}\t\t${upgrade_version}\t\t513\t\tWIX_UPGRADE_DETECTED\n"
    "{${upgrade_code}}\t${upgrade_version}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n")
run("msibuild (the upgrade table)" ${ZEQ_MSI_MSIBUILD} ${msi} -i ${work}/Upgrade.idt)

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
