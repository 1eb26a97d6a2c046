# The help page and the release history live beside the program, where its Help menu looks
# for them; they are copied into the build folder so that build/VexaTun finds them too.
set(VEXA_DOC_FILES
    ${CMAKE_SOURCE_DIR}/docs/help/Vexa-Tun.html
    ${CMAKE_SOURCE_DIR}/docs/history.txt)
set(VEXA_DOC_COPIES)
foreach(doc ${VEXA_DOC_FILES})
    get_filename_component(doc_name ${doc} NAME)
    set(copy ${CMAKE_BINARY_DIR}/${doc_name})
    add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${doc} ${copy}
        DEPENDS ${doc}
        COMMENT "Copying ${doc_name} beside the program")
    list(APPEND VEXA_DOC_COPIES ${copy})
endforeach()
add_custom_target(vexatun-docs ALL DEPENDS ${VEXA_DOC_COPIES})
add_dependencies(VexaTun vexatun-docs)

# Installed: the programs in bin/ (see the root list), the documents in share/vexatun/ (the
# Help menu looks there when they are not beside the program), the desktop entry and its
# AppStream description, the icon, the manual pages and the command line's bash completion.
install(FILES ${VEXA_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/vexatun)
# The desktop entry's and the AppStream file's name is the application's id (the Wayland app id,
# kDesktopFileName in gui/auxwindows.h).
set(VEXA_APP_ID example.vexatun.VexaTun)
install(FILES ${CMAKE_SOURCE_DIR}/docs/${VEXA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VEXA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vexatun.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/vexatun-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The icon at the fixed sizes of the hicolor theme, for menus and docks that take no SVG,
# rendered from the SVG at build time (the same librsvg and fonts give the same pictures).
# Without rsvg-convert only the SVG is installed; the Debian package requires them.
find_program(VEXA_RSVG_CONVERT rsvg-convert)
option(VEXA_REQUIRE_PNG_ICONS "Fail when the PNG icons cannot be rendered" OFF)
if(VEXA_RSVG_CONVERT)
    set(VEXA_ICONS)
    foreach(size 16 22 24 32 48 64 128 256)
        set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/vexatun.png)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${VEXA_RSVG_CONVERT} --width=${size} --height=${size} --format=png
                    --output=${icon} ${CMAKE_SOURCE_DIR}/docs/vexatun.svg
            DEPENDS ${CMAKE_SOURCE_DIR}/docs/vexatun.svg
            COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
        list(APPEND VEXA_ICONS ${icon})
        install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(vexatun-icons ALL DEPENDS ${VEXA_ICONS})
elseif(VEXA_REQUIRE_PNG_ICONS)
    message(FATAL_ERROR "rsvg-convert (Debian: librsvg2-bin) is needed to render the PNG icons")
else()
    message(STATUS "rsvg-convert not found: only the SVG icon is installed")
endif()

# The manual pages, compressed as Debian installs them (-n: no name or time stamp inside, so
# the same page gives the same file).
find_program(VEXA_GZIP gzip REQUIRED)
set(VEXA_MAN_PAGES)
foreach(page vexatun vexatun-cli zolbrak)
    set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${VEXA_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page}.1 > ${gz}
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
        COMMENT "Compressing the manual page ${page}(1)")
    list(APPEND VEXA_MAN_PAGES ${gz})
endforeach()
add_custom_target(vexatun-man ALL DEPENDS ${VEXA_MAN_PAGES})
install(FILES ${VEXA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
