# The updater's two commands in the packages (included by Packaging.cmake), with their manual
# pages and zequpd's bash completion (both made in the build from zequpd's command table).
#
#   zeq-updater   a small script beside the program (packaging/commands/zeq-updater.in) that
#                 starts it from the folder it really lies in (links resolved) and answers --help
#                 and --version, since the program itself takes no command line. In the system
#                 layout <prefix>/bin/zeq-updater is a relative link to it.
#   zequpd        the program, in <prefix>/bin (it reads nothing beside itself), beside the
#                 program in the tarball.
#
# The manual pages zeq-updater(1) and zequpd(1) are made in the build from the commands' own
# --help and --version by help2man, so they cannot drift from what the commands say; the release
# day is their date (SOURCE_DATE_EPOCH), so a build makes the same pages.
find_program(ZEQ_HELP2MAN help2man)
find_program(ZEQ_GZIP gzip)
if(NOT ZEQ_HELP2MAN OR NOT ZEQ_GZIP)
    message(FATAL_ERROR "The manual pages need help2man and gzip (packages help2man and gzip)")
endif()

set(zeq_commands_build ${CMAKE_BINARY_DIR}/commands)
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/commands/zeq-updater.in ${zeq_commands_build}/zeq-updater
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)

# The link <prefix>/bin/zeq-updater: relative (../lib/zeq-updater/zeq-updater), so it holds under
# any prefix the installation is given and in the package unpacked elsewhere.
file(RELATIVE_PATH zeq_command_link ${CMAKE_INSTALL_FULL_BINDIR}
                   ${CMAKE_INSTALL_PREFIX}/${ZEQ_SYSTEM_HOME}/zeq-updater)
file(MAKE_DIRECTORY ${zeq_commands_build}/bin)
file(CREATE_LINK ${zeq_command_link} ${zeq_commands_build}/bin/zeq-updater SYMBOLIC)

install(PROGRAMS ${zeq_commands_build}/zeq-updater DESTINATION ${ZEQ_SYSTEM_HOME} COMPONENT system)
install(FILES ${zeq_commands_build}/bin/zeq-updater DESTINATION ${ZEQ_SYSTEM_BIN} COMPONENT system)
install(TARGETS zequpd RUNTIME DESTINATION ${ZEQ_SYSTEM_BIN} COMPONENT system)
install(PROGRAMS ${zeq_commands_build}/zeq-updater DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(TARGETS zequpd RUNTIME DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

# zeq_manual_page(COMMAND PROGRAM NAME-LINE [DEPENDS ...]): COMMAND.1.gz from PROGRAM's --help.
set(zeq_manuals "")
function(zeq_manual_page command program name_line)
    set(page ${zeq_commands_build}/man/${command}.1)
    set(see_also ${ZEQ_PACKAGING_ROOT}/packaging/commands/${command}.h2m)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${zeq_commands_build}/man
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZEQ_RELEASE_EPOCH}
                ${ZEQ_HELP2MAN} --no-info --section 1 --name ${name_line} --include ${see_also}
                                --output ${page} ${program}
        COMMAND ${ZEQ_GZIP} -9nf ${page}
        DEPENDS ${ARGN} ${see_also}
        COMMENT "Writing the manual page ${command}(1)"
        VERBATIM)
    set(zeq_manuals ${zeq_manuals} ${page}.gz PARENT_SCOPE)
    install(FILES ${page}.gz DESTINATION ${ZEQ_SYSTEM_MAN}/man1 COMPONENT system)
    install(FILES ${page}.gz DESTINATION share/man/man1 COMPONENT portable EXCLUDE_FROM_ALL)
endfunction()
zeq_manual_page(zeq-updater ${zeq_commands_build}/zeq-updater "the ZEQ-470 firmware updater's window"
                ${ZEQ_PACKAGING_ROOT}/packaging/commands/zeq-updater.in)
zeq_manual_page(zequpd $<TARGET_FILE:zequpd> "ZEQ-470 update files and firmware updates from a terminal"
                zequpd)

# zequpd's bash completion, written from its command table (zequpd_completion) into the template,
# so that it completes exactly what the parser takes.
set(zeq_completion ${zeq_commands_build}/bash-completion/zequpd)
set(zeq_completion_template ${ZEQ_PACKAGING_ROOT}/packaging/bash-completion/zequpd.in)
add_custom_command(OUTPUT ${zeq_completion}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zeq_commands_build}/bash-completion
    COMMAND zequpd_completion ${zeq_completion_template} ${zeq_completion}
    DEPENDS zequpd_completion ${zeq_completion_template}
    COMMENT "Writing zequpd's bash completion"
    VERBATIM)

add_custom_target(zeq_manual_pages ALL DEPENDS ${zeq_manuals} ${zeq_completion})
# The packages are made right after building the program: its manual pages are made with it.
add_dependencies(ZEQUpdateProgram zeq_manual_pages)

install(FILES ${zeq_completion} DESTINATION ${ZEQ_SYSTEM_SHARE}/bash-completion/completions COMPONENT system)
install(FILES ${zeq_completion} DESTINATION share/bash-completion/completions
        COMPONENT portable EXCLUDE_FROM_ALL)
