# Version information for every program and library of the project.
#
# vorn_stamp_version(TARGET DESCRIPTION text [VERSION a.b.c.d] [COPYRIGHT text])
# places a version block (fixed file information with the four numbers, a string table per
# translation, the translation list) into the target's "vorn_version_info" ELF section.
# The numbers are the project version and VORN_BUILD_NUMBER; the readers are in platform/.

set(VORN_BUILD_NUMBER "" CACHE STRING
    "Fourth version number; empty takes the number of commits on the checked-out branch")
set(VORN_COPYRIGHT "© 2026 Kestwerk GmbH" CACHE STRING "Copyright text stamped into every file")
set(VORN_COMPANY "Kestwerk GmbH")
set(VORN_PRODUCT "VORN Status Display")

if(VORN_BUILD_NUMBER STREQUAL "")
  set(vorn_build_number 0)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE vorn_commits RESULT_VARIABLE vorn_git_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(vorn_git_result EQUAL 0 AND vorn_commits MATCHES "^[0-9]+$")
      set(vorn_build_number ${vorn_commits})
    endif()
  endif()
else()
  set(vorn_build_number ${VORN_BUILD_NUMBER})
endif()
foreach(number IN ITEMS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
                        ${vorn_build_number})
  if(NOT number MATCHES "^[0-9]+$" OR number GREATER 65535)
    message(FATAL_ERROR "Version numbers must be 0 to 65535, got '${number}'")
  endif()
endforeach()
set(VORN_FILE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${vorn_build_number}")
message(STATUS "Stamped file version: ${VORN_FILE_VERSION}")

# The generator runs on the build machine; vorn_versioninfo comes from platform/.
add_executable(vorn_version_stamp ${PROJECT_SOURCE_DIR}/platform/VersionStampTool.cpp)
target_link_libraries(vorn_version_stamp PRIVATE vorn_versioninfo)
set_target_properties(vorn_version_stamp PROPERTIES
  AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host)

function(vorn_stamp_version target)
  cmake_parse_arguments(V "" "DESCRIPTION;VERSION;COPYRIGHT" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${VORN_FILE_VERSION})
  endif()
  if(NOT DEFINED V_COPYRIGHT)
    set(V_COPYRIGHT ${VORN_COPYRIGHT})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(kind program)
    set(file_name ${target})
  elseif(type STREQUAL "SHARED_LIBRARY")
    set(kind library)
    set(file_name ${CMAKE_SHARED_LIBRARY_PREFIX}${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    message(FATAL_ERROR "vorn_stamp_version: ${target} is neither a program nor a shared library")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.c)
  # The About dialog and --version print "Copyright" directly followed by the stamped text,
  # so the text carries its own leading space.
  add_custom_command(OUTPUT ${source}
    COMMAND vorn_version_stamp --output ${source} --version ${V_VERSION} --type ${kind}
            $<$<CONFIG:Debug>:--debug>
            --translation 0409:1200 --translation 0407:1200
            --string "CompanyName=${VORN_COMPANY}"
            --string "FileDescription=${V_DESCRIPTION}"
            --string "FileVersion=${V_VERSION}"
            --string "InternalName=${target}"
            --string "LegalCopyright= ${V_COPYRIGHT}"
            --string "OriginalFilename=${file_name}"
            --string "ProductName=${VORN_PRODUCT}"
            --string "ProductVersion=${V_VERSION}"
    DEPENDS vorn_version_stamp
    COMMENT "Stamping ${target} with version ${V_VERSION}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
