# The signature of a release's update file (ZEQ_TRUSTED_KEYS: TrustedKeys.cmake).
#
# zeq_release_signature(<update file>) sets zeq_release_signature (the .minisig, or empty in a
# build without keys) and zeq_release_keys (the keys, "|"-separated for -DKEYS); with keys and no
# .minisig it fails at once. For PackagingReleaseFile.cmake and PackagingWindows.cmake.
function(zeq_release_signature file)
    set(signature "")
    set(keys "")
    if(ZEQ_TRUSTED_KEYS)
        set(signature ${file}.minisig)
        if(NOT EXISTS ${signature})
            message(FATAL_ERROR "ZEQ_RELEASE_UPDATE_FILE: this build trusts keys (ZEQ_TRUSTED_KEYS) and the update "
                                "file has no signature beside it: ${signature} (sign it with minisign -S)")
        endif()
        foreach(key IN LISTS ZEQ_TRUSTED_KEYS)
            get_filename_component(key ${key} ABSOLUTE)
            list(APPEND keys ${key})
        endforeach()
        string(REPLACE ";" "|" keys "${keys}")
    endif()
    set(zeq_release_signature "${signature}" PARENT_SCOPE)
    set(zeq_release_keys "${keys}" PARENT_SCOPE)
endfunction()
