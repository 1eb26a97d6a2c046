# The Debian package. scripts/package.sh configures a build of its own with
# -DVEXA_DEBIAN_PACKAGE=ON and the prefix /usr and runs CPack's DEB generator on it; this adds
# the files only the package has (copyright, changelog, lintian overrides) and CPack's set-up.
option(VEXA_DEBIAN_PACKAGE "Install the Debian package's own files and set up CPack for it" OFF)
if(NOT VEXA_DEBIAN_PACKAGE)
    return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian package is built with -DCMAKE_INSTALL_PREFIX=/usr, "
                        "not ${CMAKE_INSTALL_PREFIX}")
endif()

set(VEXA_DEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vexatun)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${VEXA_DEB_DOC_DIR})
# A package whose version has no Debian revision is a native one: its changelog is
# changelog.gz, in Debian's changelog format.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${VEXA_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    COMMENT "Compressing the package's changelog")
add_custom_target(vexatun-debian-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${VEXA_DEB_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vexatun)

# What the package installs, built without the tests and benchmarks (CPack builds nothing).
add_custom_target(vexatun-package-files)
add_dependencies(vexatun-package-files VexaTun vexatun-cli zolbrak vexatun-docs vexatun-man
                 vexatun-debian-changelog)
if(TARGET vexatun-icons)
    add_dependencies(vexatun-package-files vexatun-icons)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexatun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR QuilneVR)
set(CPACK_PACKAGE_CONTACT "VexaTun developers <dev@vexatun.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HDTV EEP Value Editor for the 24C64 EEPROM of HDTV sets")
set(CPACK_PACKAGE_DESCRIPTION
    "VexaTun is a tool for TV service technicians. Through an I2C adapter on a
parallel port, a Linux I2C adapter (i2c-dev) or a CH341A USB programmer it
reads the 24C64 serial EEPROM inside an HDTV set, edits its 72 picture settings
and any byte in a hex grid, writes changes back with read-back verification,
keeps a backup before every write and archives images and settings as
Motorola S-record files. Without an adapter it runs on a simulated set.

The package holds the window (vexatun), the command-line tool for scripted
backups and diagnostics (vexatun-cli) and the udev rule that gives a CH341A
programmer to the logged-in user and to group plugdev.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vexatun.example/)
# The libraries the programs link, as dpkg-shlibdeps finds them in the binaries; libusb,
# which they load when a CH341A programmer is first looked for; and the Qt SVG plugins, which
# draw the window's icon (vexatun.svg): neither is linked, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libusb-1.0-0 (>= 2:1.0.16), libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# i2c-tools gives the i2c-dev device files their group i2c.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS i2c-tools)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
