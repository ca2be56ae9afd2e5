# Authenticode signing of the Windows packages (included by PackagingWindows.cmake).
#
#   -DZEQ_CODESIGN_CERT=cert.pem -DZEQ_CODESIGN_KEY=key.pem     a certificate (PEM or DER, with its
#                                                               chain) and its private key
#   -DZEQ_CODESIGN_PKCS12=signer.p12                            or both in one PKCS#12 file
#   -DZEQ_CODESIGN_TIMESTAMP_URL=http://...                     an RFC 3161 time stamp server (optional)
#   -DZEQ_CODESIGN_CA_FILE=ca.pem                               what the signatures are verified
#                                                               against (default: the system's CAs)
#
# With a certificate, every .exe the packages carry, the NSIS installer and its uninstaller, and
# the MSI are signed (SHA-256) and each signature verified when the package is made, by
# scripts/windows-codesign.sh (osslsigncode). The key's password, if it has one, is read from the
# environment variable ZEQ_CODESIGN_PASSWORD when the packages are made: it is never a CMake
# variable, so it is in no cache, command line or log. Without a certificate nothing is signed,
# and the configuration and each package say so.
#
# Sets ZEQ_CODESIGN_COMMAND: the command that signs and verifies the files given after it (a
# list), empty when nothing is signed.

set(ZEQ_CODESIGN_COMMAND "")
set(zeq_codesign_credentials "")
if(ZEQ_CODESIGN_PKCS12 AND (ZEQ_CODESIGN_CERT OR ZEQ_CODESIGN_KEY))
    message(FATAL_ERROR "Code signing: give either ZEQ_CODESIGN_PKCS12 or ZEQ_CODESIGN_CERT with ZEQ_CODESIGN_KEY, not both")
elseif(ZEQ_CODESIGN_PKCS12)
    set(zeq_codesign_inputs ZEQ_CODESIGN_PKCS12)
    set(zeq_codesign_options --pkcs12)
elseif(ZEQ_CODESIGN_CERT OR ZEQ_CODESIGN_KEY)
    if(NOT ZEQ_CODESIGN_CERT OR NOT ZEQ_CODESIGN_KEY)
        message(FATAL_ERROR "Code signing: ZEQ_CODESIGN_CERT and ZEQ_CODESIGN_KEY go together (or give ZEQ_CODESIGN_PKCS12)")
    endif()
    set(zeq_codesign_inputs ZEQ_CODESIGN_CERT ZEQ_CODESIGN_KEY)
    set(zeq_codesign_options --cert --key)
else()
    set(zeq_codesign_inputs "")
endif()

if(zeq_codesign_inputs)
    if(ZEQ_CODESIGN_CA_FILE)
        list(APPEND zeq_codesign_inputs ZEQ_CODESIGN_CA_FILE)
        list(APPEND zeq_codesign_options --ca-file)
    endif()
    foreach(input option IN ZIP_LISTS zeq_codesign_inputs zeq_codesign_options)
        get_filename_component(file "${${input}}" ABSOLUTE)
        if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
            message(FATAL_ERROR "Code signing: ${input}: no such file: ${file}")
        endif()
        list(APPEND zeq_codesign_credentials ${option} ${file})
    endforeach()
    find_program(ZEQ_OSSLSIGNCODE osslsigncode)
    if(NOT ZEQ_OSSLSIGNCODE)
        message(FATAL_ERROR "Code signing needs osslsigncode (Debian package osslsigncode)")
    endif()
    if(ZEQ_CODESIGN_TIMESTAMP_URL)
        list(APPEND zeq_codesign_credentials --timestamp ${ZEQ_CODESIGN_TIMESTAMP_URL})
        set(zeq_codesign_timestamp "time stamps from ${ZEQ_CODESIGN_TIMESTAMP_URL}")
    else()
        set(zeq_codesign_timestamp "no time stamp")
    endif()
    set(ZEQ_CODESIGN_COMMAND bash ${ZEQ_PACKAGING_ROOT}/scripts/windows-codesign.sh ${zeq_codesign_credentials}
                             --description "ZEQ-470 Updater")
    list(GET zeq_codesign_inputs 0 zeq_codesign_certificate)
    message(STATUS "Code signing: the Windows packages and their programs are signed with ${${zeq_codesign_certificate}} "
                   "(SHA-256, ${zeq_codesign_timestamp})")
else()
    message(STATUS "Code signing: no certificate (ZEQ_CODESIGN_CERT and ZEQ_CODESIGN_KEY, or ZEQ_CODESIGN_PKCS12): "
                   "the Windows packages are not signed")
endif()
