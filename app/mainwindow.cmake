# The main window and the program entry.
if(NOT TARGET Qt6::Widgets)
  return()
endif()

find_package(Fontconfig REQUIRED)
if(NOT TARGET Qt6::Svg)
  message(FATAL_ERROR "the main window needs Qt 6 SVG (Debian: qt6-svg-dev)")
endif()

add_library(vorn_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AccessibleNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccessibleNames.h
  ${CMAKE_CURRENT_LIST_DIR}/BoxCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BoxCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandSet.h
  ${CMAKE_CURRENT_LIST_DIR}/DiagramSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagramPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagramPicture.h
  ${CMAKE_CURRENT_LIST_DIR}/DiagramSelection.h
  ${CMAKE_CURRENT_LIST_DIR}/DisplayTextsLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayTextsLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/DlgAbout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgAbout.h
  ${PROJECT_SOURCE_DIR}/resources/about/about.qrc
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.h
  ${CMAKE_CURRENT_LIST_DIR}/FontAliases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontAliases.h
  ${CMAKE_CURRENT_LIST_DIR}/IdentifyTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdentifyTimer.h
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardPreview.h
  ${CMAKE_CURRENT_LIST_DIR}/LINDiagram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LINDiagram.h
  ${CMAKE_CURRENT_LIST_DIR}/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Main.h
  ${CMAKE_CURRENT_LIST_DIR}/MainToolbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainToolbar.h
  ${CMAKE_CURRENT_LIST_DIR}/MyScrollBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyScrollBox.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/PopupMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PopupMenus.h
  ${CMAKE_CURRENT_LIST_DIR}/ServiceStall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceStall.h
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotPoll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotPoll.h
  ${CMAKE_CURRENT_LIST_DIR}/StatusLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusLine.h
  ${CMAKE_CURRENT_LIST_DIR}/TopologyWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TopologyWatch.h
  ${PROJECT_SOURCE_DIR}/resources/fonts/fonts.qrc
)
target_include_directories(vorn_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_app PUBLIC
  vorn_app_styles vorn_display vorn_colorscheme vorn_controls vorn_localization vorn_registry
  vorn_utils vorn_options vornapi vorn_sshtunnel Qt6::Widgets Qt6::Svg
  PRIVATE Fontconfig::Fontconfig)

add_executable(vorn-status-display ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${PROJECT_SOURCE_DIR}/resources/app-icon/app-icon.qrc)
target_link_libraries(vorn-status-display PRIVATE vorn_app vorn_fileversion)
target_compile_definitions(vorn-status-display PRIVATE VORN_VERSION="${PROJECT_VERSION}")
vorn_stamp_version(vorn-status-display DESCRIPTION "VORN Status Display")
