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
# Help menu looks there when they are not beside the program), a desktop entry and an icon.
install(FILES ${VEXA_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/vexatun)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vexatun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vexatun.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
