# Run when the system layout is installed (cmake --install, cpack; PackagingDesktop.cmake): writes
# the desktop entry with its Exec naming the installed command zeq-updater, then installs it as
# any other file is (under DESTDIR, listed in the install manifest).
#
#   Exec=zeq-updater                 where the command is /usr/bin/zeq-updater (the packages):
#                                    every session's PATH finds it there
#   Exec=/opt/zeq/bin/zeq-updater    under any other prefix, its full path; quoted by the Desktop
#                                    Entry format's rules for Exec (freedesktop.org) when the path
#                                    holds a space or another reserved character
#
# Takes ZEQ_ENTRY_TEMPLATE (the entry, its Exec key to be replaced), ZEQ_ENTRY_FOLDER and
# ZEQ_ENTRY_COMMAND (the installed folder of entries and the command, relative to
# CMAKE_INSTALL_PREFIX or absolute) and ZEQ_ENTRY_SCRATCH (a folder of the build for the written
# entry: one subfolder per content, so installations under several prefixes at once do not meet).

function(zeq_installed_path var path)
    if(NOT IS_ABSOLUTE "${path}")
        set(path "${CMAKE_INSTALL_PREFIX}/${path}")
    endif()
    cmake_path(SET path NORMALIZE "${path}")
    set(${var} "${path}" PARENT_SCOPE)
endfunction()

# zeq_exec_value(VAR PATH): PATH as the program of an Exec key.
function(zeq_exec_value var path)
    if(path MATCHES "[%\n]")
        # A % would have to be doubled, and some menus then look for the doubled name.
        message(FATAL_ERROR "The desktop entry cannot start a command whose path holds % or a line break: ${path}")
    endif()
    if(NOT path MATCHES "^[A-Za-z0-9/._+,:=@-]+$")
        # Inside the quotes ", `, $ and \ are escaped; then the value's own escaping doubles \.
        string(REPLACE "\\" "\\\\" path "${path}")
        string(REPLACE "\"" "\\\"" path "${path}")
        string(REPLACE "`" "\\`" path "${path}")
        string(REPLACE "$" "\\$" path "${path}")
        string(REPLACE "\\" "\\\\" path "\"${path}\"")
    endif()
    set(${var} "${path}" PARENT_SCOPE)
endfunction()

zeq_installed_path(zeq_command "${ZEQ_ENTRY_COMMAND}")
zeq_installed_path(zeq_entry_folder "${ZEQ_ENTRY_FOLDER}")
if(zeq_command STREQUAL "/usr/bin/zeq-updater")
    set(zeq_exec zeq-updater)
else()
    zeq_exec_value(zeq_exec "${zeq_command}")
endif()

file(READ "${ZEQ_ENTRY_TEMPLATE}" zeq_entry)
string(REGEX MATCH "\nExec=[^\n]*" zeq_exec_line "${zeq_entry}")
string(REPLACE "${zeq_exec_line}" "\nExec=${zeq_exec}" zeq_entry "${zeq_entry}")
get_filename_component(zeq_entry_name "${ZEQ_ENTRY_TEMPLATE}" NAME)
string(MD5 zeq_entry_hash "${zeq_entry}")
set(zeq_entry_file "${ZEQ_ENTRY_SCRATCH}/${zeq_entry_hash}/${zeq_entry_name}")
if(NOT EXISTS "${zeq_entry_file}")
    string(RANDOM LENGTH 12 zeq_entry_token)
    file(WRITE "${zeq_entry_file}.${zeq_entry_token}" "${zeq_entry}")
    file(RENAME "${zeq_entry_file}.${zeq_entry_token}" "${zeq_entry_file}")
endif()
file(INSTALL DESTINATION "${zeq_entry_folder}" TYPE FILE FILES "${zeq_entry_file}")
