# The updater as a desktop application (included by Packaging.cmake): its desktop entry, its
# icon (one SVG, rendered at the hicolor theme's sizes in the build) and its AppStream metainfo,
# whose newest release the build writes from the project's version and day.
#
#   system    <prefix>/share/applications, <prefix>/share/icons/hicolor/<size>/apps,
#             <prefix>/share/metainfo: the entry, written when it is installed, starts the
#             installed command zeq-updater (PackagingCommands.cmake; PackagingDesktopEntry.cmake);
#   tarball   the same files under share/, with install-desktop.sh beside the program, which puts
#             them into the user's ~/.local/share and points the entry at the unpacked program.
#
# Sets ZEQ_DESKTOP_ID (the name of the entry, the icon and the metainfo) and
# ZEQ_DESKTOP_ICON_SIZES.

set(ZEQ_DESKTOP_ID org.zeq_updater.updater)
set(ZEQ_DESKTOP_ICON_SIZES 16 22 24 32 48 64 128 256)
set(zeq_desktop_source ${ZEQ_PACKAGING_ROOT}/packaging/desktop)
set(zeq_desktop_build ${CMAKE_BINARY_DIR}/desktop)

# The PNG icons come from the SVG; rsvg-convert (librsvg2-bin) draws it, ImageMagick otherwise.
find_program(ZEQ_RSVG_CONVERT rsvg-convert)
find_program(ZEQ_IMAGEMAGICK_CONVERT convert)
if(NOT ZEQ_RSVG_CONVERT AND NOT ZEQ_IMAGEMAGICK_CONVERT)
    message(FATAL_ERROR "The application icon needs rsvg-convert (package librsvg2-bin) or ImageMagick's convert")
endif()

set(zeq_icon_svg ${zeq_desktop_source}/${ZEQ_DESKTOP_ID}.svg)
set(zeq_icon_pngs "")
foreach(size IN LISTS ZEQ_DESKTOP_ICON_SIZES)
    set(png ${zeq_desktop_build}/icons/hicolor/${size}x${size}/apps/${ZEQ_DESKTOP_ID}.png)
    if(ZEQ_RSVG_CONVERT)
        set(render ${ZEQ_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${zeq_icon_svg})
    else()
        set(render ${ZEQ_IMAGEMAGICK_CONVERT} -background none ${zeq_icon_svg} -resize ${size}x${size} PNG32:${png})
    endif()
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${zeq_desktop_build}/icons/hicolor/${size}x${size}/apps
        COMMAND ${render}
        DEPENDS ${zeq_icon_svg}
        COMMENT "Drawing the ${size} x ${size} application icon"
        VERBATIM)
    list(APPEND zeq_icon_pngs ${png})

    install(FILES ${png} DESTINATION ${ZEQ_SYSTEM_SHARE}/icons/hicolor/${size}x${size}/apps COMPONENT system)
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps
            COMPONENT portable EXCLUDE_FROM_ALL)
endforeach()
add_custom_target(zeq_desktop_icons ALL DEPENDS ${zeq_icon_pngs})
# The packages are made right after building the program: its icons are made with it.
add_dependencies(ZEQUpdateProgram zeq_desktop_icons)

set(zeq_metainfo ${zeq_desktop_build}/${ZEQ_DESKTOP_ID}.metainfo.xml)
configure_file(${zeq_desktop_source}/${ZEQ_DESKTOP_ID}.metainfo.xml.in ${zeq_metainfo} @ONLY)

set(zeq_entry_template ${zeq_desktop_source}/${ZEQ_DESKTOP_ID}.desktop)
install(CODE "
    set(ZEQ_ENTRY_TEMPLATE \"${zeq_entry_template}\")
    set(ZEQ_ENTRY_FOLDER \"${ZEQ_SYSTEM_SHARE}/applications\")
    set(ZEQ_ENTRY_COMMAND \"${ZEQ_SYSTEM_BIN}/zeq-updater\")
    set(ZEQ_ENTRY_SCRATCH \"${zeq_desktop_build}/installed\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/PackagingDesktopEntry.cmake\")"
    COMPONENT system)
install(FILES ${zeq_entry_template} DESTINATION share/applications COMPONENT portable EXCLUDE_FROM_ALL)

foreach(layout system portable)
    if(layout STREQUAL system)
        set(share ${ZEQ_SYSTEM_SHARE})
        set(exclude "")
    else()
        set(share share)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    install(FILES ${zeq_icon_svg}
            DESTINATION ${share}/icons/hicolor/scalable/apps COMPONENT ${layout} ${exclude})
    install(FILES ${zeq_metainfo}
            DESTINATION ${share}/metainfo COMPONENT ${layout} ${exclude})
endforeach()

install(PROGRAMS ${ZEQ_PACKAGING_ROOT}/packaging/install-desktop.sh DESTINATION .
        COMPONENT portable EXCLUDE_FROM_ALL)
