# vorn_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir])
# Builds a libFuzzer target only in a VORN_BUILD_FUZZ build (clang). .ci/run runs
# every registered fuzzer for a bounded time, seeded from CORPUS when given.
if(VORN_BUILD_FUZZ AND NOT TARGET vorn_fuzzers)
  add_custom_target(vorn_fuzzers)
endif()

function(vorn_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT VORN_BUILD_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(vorn_fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY VORN_FUZZERS "${name}|${F_CORPUS}")
endfunction()
