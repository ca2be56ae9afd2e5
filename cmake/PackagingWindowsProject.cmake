# Read by cpack once per generator (the Windows packages): the zip unpacks into one folder named
# like the file; the installer lays the files straight into the folder the user chooses.
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
