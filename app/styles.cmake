# Settings, language choice, window placement, visual styles and the custom title bar: the
# pieces the main window wires together, each testable on its own.
if(NOT TARGET Qt6::Widgets)
  return()
endif()

add_library(vorn_app_styles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FrameResizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameResizer.h
  ${CMAKE_CURRENT_LIST_DIR}/LanguageChoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageChoice.h
  ${CMAKE_CURRENT_LIST_DIR}/PointerHover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointerHover.h
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.h
  ${CMAKE_CURRENT_LIST_DIR}/StyleCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StyleCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/TitleBarPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleBarPanel.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowMaximizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowMaximizer.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowRestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRestore.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowStyler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowStyler.h
)
target_include_directories(vorn_app_styles PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_app_styles PUBLIC
  vorn_colorscheme vorn_controls vorn_localization vorn_locale vorn_registry vorn_windows
  Qt6::Widgets)
