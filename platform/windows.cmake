# Actions on other applications' windows (close request, restore and raise) over X11.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VORN_XCB IMPORTED_TARGET GLOBAL xcb)
endif()

add_library(vorn_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ForeignWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/ForeignWindow.cpp)
target_include_directories(vorn_windows PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_windows PUBLIC Qt6::Gui)
# The xcb client library under one name, for this library and for the tests and benches that
# talk to an X server themselves: pkg-config's target where it was found, else the plain name.
add_library(vorn_xcb INTERFACE)
if(VORN_XCB_FOUND)
  target_link_libraries(vorn_xcb INTERFACE PkgConfig::VORN_XCB)
else()
  target_link_libraries(vorn_xcb INTERFACE xcb)
endif()
target_link_libraries(vorn_windows PRIVATE vorn_xcb)
