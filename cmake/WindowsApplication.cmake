# zeq_windows_application(<target>)
#
# Makes <target> a Windows GUI program (no console window) and links its resources into the .exe:
# the application manifest (packaging/windows/ZEQUpdateProgram.manifest: per-monitor DPI
# awareness, common controls 6, no elevation), the application icon and the version. The icon is
# drawn from the desktop icon's SVG (packaging/desktop) at 16 to 256 pixels with rsvg-convert and
# put into one .ico with ImageMagick's convert, in the build.

enable_language(RC)

find_program(ZEQ_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZEQ_IMAGEMAGICK_CONVERT convert REQUIRED)

set(ZEQ_WINDOWS_ICON_SIZES 16 20 24 32 40 48 64 128 256)

function(zeq_windows_application target)
    set(source ${PROJECT_SOURCE_DIR}/packaging)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(svg ${source}/desktop/org.zeq_updater.updater.svg)
    set(ico ${out}/${target}.ico)

    set(pngs "")
    set(render_commands "")
    foreach(size IN LISTS ZEQ_WINDOWS_ICON_SIZES)
        list(APPEND pngs ${out}/icon-${size}.png)
        list(APPEND render_commands
            COMMAND ${ZEQ_RSVG_CONVERT} --width ${size} --height ${size} --output ${out}/icon-${size}.png ${svg})
    endforeach()
    add_custom_command(OUTPUT ${ico}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        ${render_commands}
        COMMAND ${ZEQ_IMAGEMAGICK_CONVERT} ${pngs} ${ico}
        DEPENDS ${svg}
        COMMENT "Drawing the Windows icon of ${target}"
        VERBATIM)

    set(ZEQ_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(ZEQ_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(ZEQ_MANIFEST ${out}/${target}.manifest)
    set(ZEQ_ICON ${ico})
    configure_file(${source}/windows/ZEQUpdateProgram.manifest ${ZEQ_MANIFEST} @ONLY)
    configure_file(${source}/windows/ZEQUpdateProgram.rc.in ${out}/${target}.rc @ONLY)
    set_source_files_properties(${out}/${target}.rc PROPERTIES OBJECT_DEPENDS "${ico};${ZEQ_MANIFEST}")

    target_sources(${target} PRIVATE ${out}/${target}.rc ${ico})
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
