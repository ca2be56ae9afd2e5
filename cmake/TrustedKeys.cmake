# The public keys a build trusts for update file signatures (minisign public key files).
#
#   -DZEQ_TRUSTED_KEYS="/path/old.pub;/path/new.pub"
#
# An empty list (the default) builds an updater that asks for no signature. With keys, the
# updater and zequpd accept an update file only with a ZEQ470UP.upd.minisig that one of them made
# (source/core/UpdateFileCheck.h).
#
# zeq_trusted_keys_source(<output.cpp> [<key.pub> ...]) generates, at build time, a source that
# defines zeq::signature::embeddedKeys() with the keys. The key files are read by zeq_embed_keys
# (tools/trusted-keys), built for the build machine from the program's own parser before anything
# that needs it, also in a cross build: what the build accepts is what the program reads, and the
# generated keys are the bytes that parser read. A key file it refuses fails the build with its
# name and the parser's reason.

foreach(key IN LISTS ZEQ_TRUSTED_KEYS)
    get_filename_component(key "${key}" ABSOLUTE)
    if(NOT EXISTS "${key}" OR IS_DIRECTORY "${key}")
        message(FATAL_ERROR "ZEQ_TRUSTED_KEYS: no such file: ${key}")
    endif()
endforeach()

# The build machine's compiler, whatever the build's target system: the sub-build gets none of
# this build's toolchain settings.
include(ExternalProject)
set(ZEQ_KEY_EMBEDDER_DIR ${CMAKE_BINARY_DIR}/host-tools/trusted-keys)
set(ZEQ_KEY_EMBEDDER ${ZEQ_KEY_EMBEDDER_DIR}/zeq_embed_keys)
set(zeq_key_embedder_args -DCMAKE_BUILD_TYPE=Release)
if(CCACHE_PROGRAM)
    list(APPEND zeq_key_embedder_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
ExternalProject_Add(zeq_key_embedder
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/trusted-keys
    BINARY_DIR ${ZEQ_KEY_EMBEDDER_DIR}
    PREFIX ${CMAKE_BINARY_DIR}/host-tools/trusted-keys-prefix
    CMAKE_ARGS ${zeq_key_embedder_args}
    INSTALL_COMMAND ""
    # Its own build decides what is out of date (the parser's sources are the updater's).
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${ZEQ_KEY_EMBEDDER})

function(zeq_trusted_keys_source output)
    set(files "")
    foreach(key IN LISTS ARGN)
        get_filename_component(key "${key}" ABSOLUTE)
        list(APPEND files "${key}")
    endforeach()
    get_filename_component(folder "${output}" DIRECTORY)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${ZEQ_KEY_EMBEDDER} ${output} ${files}
        DEPENDS ${files} zeq_key_embedder ${ZEQ_KEY_EMBEDDER}
        COMMENT "Embedding the trusted public keys"
        VERBATIM)
endfunction()
