# zeq_codesign(COMMAND WHAT FILE...): signs and verifies the FILEs with COMMAND, the signing
# command of PackagingWindowsSigning.cmake (a list; empty: no certificate), and fails when that
# fails; without a certificate it says that WHAT was not signed. For the packaging's scripts
# (PackagingWindowsSignStaged.cmake, PackagingWindowsMsi.cmake).
function(zeq_codesign command what)
    if(NOT command)
        message(STATUS "Code signing: no certificate given, so signed nothing: ${what} not signed")
        return()
    endif()
    if(NOT ARGN)
        return()
    endif()
    execute_process(COMMAND ${command} ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Code signing failed: ${what}")
    endif()
endfunction()
