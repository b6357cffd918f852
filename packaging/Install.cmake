# What `cmake --install` puts where (the Debian packages are made by debian/ from these).
#   programs               bin/vorn-status-display, vorn-manager, vorn-client, vorn-lin-node
#   library                lib/<arch>/libvornapi.so.N (+ the .so link, pkg-config and CMake package)
#   header                 include/vornapi/VornApi.h
#   desktop integration    share/applications, share/metainfo, share/icons/hicolor
#   service                lib/systemd/user and lib/systemd/system units, lib/sysusers.d
#   documentation          share/man/man1, share/bash-completion, share/doc/vorn-manager
#   driver registration    libexec/vorn/vorn-register-driver, run when installing into /
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_HOMEPAGE_URL "https://www.kestwerk.example/vorn-status-display" CACHE STRING
    "The project's web page, named in the AppStream metainfo and the pkg-config file")
# Relative destinations stay below the prefix chosen at install time (cmake --install
# --prefix DIR, DESTDIR=...), so a staged install writes nothing outside its tree. A packager
# may give an absolute directory (Debian 12 wants system units in /lib/systemd/system); DESTDIR
# still applies to it.
set(VORN_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the system-wide service unit goes (relative: below the install prefix)")
set(VORN_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE STRING
    "Where the user service unit goes (relative: below the install prefix)")
set(VORN_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING
    "Where the declaration of the manager's user and the group vorn goes")
# Build trees configured before these had defaults kept them empty.
# (ZIP_LISTS takes the names of list variables, not the lists themselves.)
set(vorn_dir_vars VORN_SYSTEMD_UNIT_DIR VORN_SYSTEMD_USER_UNIT_DIR VORN_SYSUSERS_DIR)
set(vorn_dir_defaults lib/systemd/system lib/systemd/user lib/sysusers.d)
foreach(dir_var dir_default IN ZIP_LISTS vorn_dir_vars vorn_dir_defaults)
  if(NOT ${dir_var})
    set(${dir_var} ${dir_default})
  endif()
endforeach()
# A distribution installs into /usr for good and wants plain paths, which pkg-config leaves out
# of the flags when they are the system's own.
option(VORN_RELOCATABLE_PKGCONFIG
       "Let vornapi.pc find its prefix from where it lies (else the configured prefix)" ON)
option(VORN_REGISTER_DRIVER_ON_INSTALL
       "Enter the driver's key into the machine registry when installing into the root" ON)
set(vorn_app_id example.kestwerk.VornStatusDisplay)
set(vorn_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(vorn_generated ${PROJECT_BINARY_DIR}/packaging)

# ---- Programs ----
set(vorn_programs vorn-status-display vorn-manager vorn-client vorn-lin-node)
foreach(program IN LISTS vorn_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# ---- The LIN API library for LIN applications ----
if(TARGET vornapi)
  install(TARGETS vornapi EXPORT VornApiTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/linapi/VornApi.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornapi)
  set(vorn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VornApi)
  install(EXPORT VornApiTargets NAMESPACE VornApi:: DESTINATION ${vorn_cmake_dir})
  configure_package_config_file(${vorn_packaging}/cmake/VornApiConfig.cmake.in
    ${vorn_generated}/VornApiConfig.cmake INSTALL_DESTINATION ${vorn_cmake_dir})
  write_basic_package_version_file(${vorn_generated}/VornApiConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${vorn_generated}/VornApiConfig.cmake ${vorn_generated}/VornApiConfigVersion.cmake
          DESTINATION ${vorn_cmake_dir})
  # The prefix is found from where the file lies, so a tree installed with --prefix DIR or
  # moved elsewhere finds its own header and library.
  if(NOT VORN_RELOCATABLE_PKGCONFIG OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(VORN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH vorn_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" vorn_pc_up "${vorn_pc_up}")
    set(VORN_PC_PREFIX "\${pcfiledir}/${vorn_pc_up}")
  endif()
  configure_file(${vorn_packaging}/pkgconfig/vornapi.pc.in ${vorn_generated}/vornapi.pc @ONLY)
  install(FILES ${vorn_generated}/vornapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# ---- Desktop integration ----
if(TARGET vorn-status-display)
  install(FILES ${vorn_packaging}/desktop/${vorn_app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${vorn_packaging}/desktop/${vorn_app_id}.metainfo.xml.in
                 ${vorn_generated}/${vorn_app_id}.metainfo.xml @ONLY)
  install(FILES ${vorn_generated}/${vorn_app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(vorn_icons ${PROJECT_SOURCE_DIR}/resources/app-icon)
  install(FILES ${vorn_icons}/vorn-status-display.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${vorn_icons}/vorn-status-display-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vorn-status-display.png)
  endforeach()
endif()

# ---- The manager as a service ----
if(TARGET vorn-manager)
  configure_file(${vorn_packaging}/systemd/user/vorn-manager.service.in
                 ${vorn_generated}/user/vorn-manager.service @ONLY)
  configure_file(${vorn_packaging}/systemd/system/vorn-manager.service.in
                 ${vorn_generated}/system/vorn-manager.service @ONLY)
  install(FILES ${vorn_generated}/user/vorn-manager.service DESTINATION ${VORN_SYSTEMD_USER_UNIT_DIR})
  install(FILES ${vorn_generated}/system/vorn-manager.service DESTINATION ${VORN_SYSTEMD_UNIT_DIR})
  install(FILES ${vorn_packaging}/systemd/vorn.sysusers DESTINATION ${VORN_SYSUSERS_DIR}
          RENAME vorn.conf)
endif()

# ---- The driver's key in the machine registry ----
# Installing the manager is installing the driver: its key goes into the machine registry,
# merged into what the file already holds. Packages do this in their maintainer scripts; a
# plain `cmake --install` into the system's own prefix does it here. Staged installs (DESTDIR,
# or a prefix of their own) leave the machine registry alone.
if(TARGET vorn-register-driver)
  install(TARGETS vorn-register-driver RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vorn)
  if(VORN_REGISTER_DRIVER_ON_INSTALL)
    install(CODE "
      set(vorn_tool \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/vorn/vorn-register-driver\")
      if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
        execute_process(COMMAND \"\${vorn_tool}\" RESULT_VARIABLE vorn_result)
        if(vorn_result EQUAL 0)
          message(STATUS \"Registered the VORN driver in the machine registry\")
        else()
          message(WARNING \"The VORN driver could not be registered; run \${vorn_tool} as root\")
        endif()
      endif()")
  endif()
endif()

# ---- Manual pages (from scdoc sources) and shell completions ----
# Each program's completion is made from the option table the program itself scans, so a new
# option completes without anyone editing a completion script (packaging/completion).
find_program(VORN_SCDOC scdoc)
set(vorn_man_outputs)
foreach(program IN LISTS vorn_programs)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(VORN_SCDOC)
    set(out ${vorn_generated}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${vorn_generated}/man
      COMMAND sh -c "'${VORN_SCDOC}' < '${vorn_packaging}/man/${program}.1.scd' | gzip -n -9 > '${out}'"
      DEPENDS ${vorn_packaging}/man/${program}.1.scd
      COMMENT "Manual page ${program}(1)" VERBATIM)
    list(APPEND vorn_man_outputs ${out})
  endif()
  set(table ${vorn_generated}/completion/${program}.options)
  set(out ${vorn_generated}/completion/${program})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vorn_generated}/completion
    COMMAND sh -c "VORN_PRINT_OPTION_TABLE=1 '$<TARGET_FILE:${program}>' > '${table}'"
    COMMAND sh -c "sh '${vorn_packaging}/completion/make-completion.sh' ${program} '${table}' \
                   '${vorn_packaging}/completion/${program}.hints' > '${out}'"
    DEPENDS ${program} ${vorn_packaging}/completion/make-completion.sh
            ${vorn_packaging}/completion/${program}.hints
    COMMENT "Bash completion for ${program}" VERBATIM)
  add_custom_target(${program}_completion ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
if(VORN_SCDOC)
  add_custom_target(vorn_man_pages ALL DEPENDS ${vorn_man_outputs})
  install(FILES ${vorn_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual pages are not built (apt-get install scdoc)")
endif()
# The documents the manual pages point to go with the manager, which every installation has.
set(vorn_docdir ${CMAKE_INSTALL_DATADIR}/doc/vorn-manager)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/configuration.md ${PROJECT_SOURCE_DIR}/docs/protocol.md
              ${PROJECT_SOURCE_DIR}/docs/remote.md
        DESTINATION ${vorn_docdir})
