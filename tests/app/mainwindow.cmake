# The main window: the text pieces on their own, and the monitor end to end against a real
# manager and real clients.
if(NOT TARGET vorn_app)
  return()
endif()

add_executable(vorn_app_text_tests ${CMAKE_CURRENT_LIST_DIR}/TextFormatTest.cpp)
target_link_libraries(vorn_app_text_tests PRIVATE vorn_app GTest::gtest_main)
gtest_discover_tests(vorn_app_text_tests DISCOVERY_TIMEOUT 60)

if(TARGET vorn_lin_testsupport)
  add_executable(vorn_app_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/MainFormEndToEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorTestMain.cpp)
  target_link_libraries(vorn_app_e2e_tests PRIVATE vorn_app vorn_lin_testsupport Qt6::Test GTest::gtest)
  gtest_discover_tests(vorn_app_e2e_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()
if(TARGET vorn_app_e2e_tests)
  add_dependencies(vorn_app_e2e_tests vorn-status-display)
  target_compile_definitions(vorn_app_e2e_tests PRIVATE
    VORN_STATUS_DISPLAY_PROGRAM="$<TARGET_FILE:vorn-status-display>")
endif()

# What a user does in the main window, on a private X server the program starts for itself.
if(TARGET vorn_lin_testsupport)
  add_executable(vorn_app_interaction_tests ${CMAKE_CURRENT_LIST_DIR}/MainFormInteractionTest.cpp)
  target_link_libraries(vorn_app_interaction_tests PRIVATE
    vorn_app vorn_lin_testsupport Qt6::Test GTest::gtest vorn_xcb)
  gtest_discover_tests(vorn_app_interaction_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

# The monitor as a real X server shows it: every test process starts its own Xvfb, once at
# 96 dpi and once at 144 dpi.
if(TARGET vorn_lin_testsupport)
  add_executable(vorn_app_screen_tests ${CMAKE_CURRENT_LIST_DIR}/MonitorOnScreenTest.cpp)
  target_link_libraries(vorn_app_screen_tests PRIVATE
    vorn_app vorn_lin_testsupport Qt6::Test GTest::gtest)
  target_link_libraries(vorn_app_screen_tests PRIVATE vorn_xcb)
  foreach(dpi 96 144 192)
    gtest_discover_tests(vorn_app_screen_tests
      TEST_PREFIX "dpi${dpi}."
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VORN_TEST_XFT_DPI=${dpi}" TIMEOUT 300)
  endforeach()
endif()

# What a screen reader hears: the running monitor walked over the accessibility bus.
find_program(VORN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VORN_SYSTEM_PYTHON AND TARGET vorn-client AND TARGET vorn-manager AND TARGET vorn-register-driver)
  add_test(NAME accessibility_walk
    COMMAND ${VORN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/accessibility_walk.py
            $<TARGET_FILE_DIR:vorn-status-display>)
  set_tests_properties(accessibility_walk PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # What a screen reader says of it: Orca with speech off, read from its debug log.
  add_test(NAME orca_announcements
    COMMAND ${VORN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/orca_announcements.py
            $<TARGET_FILE_DIR:vorn-status-display>)
  set_tests_properties(orca_announcements PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
# The window's own title bar under a window manager (openbox): taps, double clicks, a drag.
if(VORN_SYSTEM_PYTHON AND TARGET vorn-client AND TARGET vorn-manager AND TARGET vorn-register-driver)
  add_test(NAME title_bar_under_openbox
    COMMAND ${VORN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/title_bar_under_openbox.py
            $<TARGET_FILE_DIR:vorn-status-display>)
  set_tests_properties(title_bar_under_openbox PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()

# Tooltips (with a channel's bus errors from a UART node's faults), tool-bar keys and pictures
# of the diagram, offscreen against a real manager.
if(TARGET vorn_lin_testsupport)
  add_executable(vorn_app_picture_tests ${CMAKE_CURRENT_LIST_DIR}/DiagramPictureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BusErrorTooltipTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MonitorTestMain.cpp)
  target_link_libraries(vorn_app_picture_tests PRIVATE vorn_app vorn_lin_testsupport Qt6::Svg GTest::gtest)
  add_dependencies(vorn_app_picture_tests vorn-status-display)
  target_compile_definitions(vorn_app_picture_tests PRIVATE
    VORN_STATUS_DISPLAY_PROGRAM="$<TARGET_FILE:vorn-status-display>")
  gtest_discover_tests(vorn_app_picture_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

# The monitor in a Wayland session, under a private compositor the test starts (drawing into a
# private X server, whose pointer the test moves).
if(TARGET vorn_lin_testsupport)
  add_executable(vorn_app_wayland_tests ${CMAKE_CURRENT_LIST_DIR}/WaylandTest.cpp)
  target_link_libraries(vorn_app_wayland_tests PRIVATE
    vorn_app vorn_lin_testsupport Qt6::Test GTest::gtest)
  target_link_libraries(vorn_app_wayland_tests PRIVATE vorn_xcb)
  gtest_discover_tests(vorn_app_wayland_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
