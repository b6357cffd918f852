# The embedded skins and visual styles with their readers, what the diagram's colour scheme reads
# of them, and the command and object icons.
add_library(vorn_colorscheme STATIC
  ${CMAKE_CURRENT_LIST_DIR}/StyleSources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmbeddedStyles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinStyleSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisualStyleData.cpp
  ${PROJECT_SOURCE_DIR}/resources/styles/styles.qrc
  ${PROJECT_SOURCE_DIR}/resources/icons/icons.qrc
)
target_include_directories(vorn_colorscheme PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vorn_colorscheme PUBLIC vorn_colors vorn_controls Qt6::Core Qt6::Gui)

# The icon generator: draws resources/icons/*.png (run by hand after changing the artwork).
add_executable(vorn_make_icons ${PROJECT_SOURCE_DIR}/resources/icons/make_icons.cpp)
target_link_libraries(vorn_make_icons PRIVATE Qt6::Gui)
