# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-status-display)
set(CPACK_PACKAGE_VENDOR "Kestwerk GmbH")
set(CPACK_PACKAGE_CONTACT "Kestwerk GmbH <support@kestwerk.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop status monitor for LIN bus interfaces")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "VORN Status Display shows which LIN clients are connected to which hardware channels.\n"
    "The package holds the monitor, the LIN device manager service with simulated hardware\n"
    "(a user unit started at login and a system-wide unit for the group vorn), the LIN API\n"
    "library with its header, pkg-config file and CMake package, and a command-line client.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON) # the version block survives stripping
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORN_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the window's font names are mapped to (resources/fonts/fonts.conf).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fonts-crosextra-carlito, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
foreach(script postinst prerm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in
                 ${PROJECT_BINARY_DIR}/packaging/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/debian/${script})
endforeach()
include(CPack)
