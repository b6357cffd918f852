# Version information blocks: the ELF section reader, the block reader and writer.
add_library(vorn_versioninfo STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ElfSection.h
  ${CMAKE_CURRENT_LIST_DIR}/ElfSection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf16.h
  ${CMAKE_CURRENT_LIST_DIR}/Utf16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionInfoWriter.h
  ${CMAKE_CURRENT_LIST_DIR}/VersionInfoWriter.cpp)
target_include_directories(vorn_versioninfo PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(vorn_versioninfo PROPERTIES AUTOMOC OFF)
