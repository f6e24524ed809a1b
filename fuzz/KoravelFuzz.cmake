# koravel_fuzz_target(<name> SOURCES ... LIBS ... [COMPILE_OPTIONS ...])
#
# With KORAVEL_FUZZ on (clang): bin/fuzz-<name>, a libFuzzer target under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a CTest entry "fuzz-<name>-smoke" that fuzzes it for
# a bounded time from the seed corpus fuzz/corpus/<name>/ (new inputs go to a scratch
# folder in the build tree, never into the sources).
#
# Otherwise (any compiler): bin/fuzz-<name> is a plain program that replays the files it
# is given through the same entry point, and "fuzz-<name>-replay" replays the seed corpus
# as a regression test.
set(KORAVEL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORAVEL_FUZZ_SMOKE_SECONDS 20 CACHE STRING "Seconds each fuzz smoke test may run")

function(koravel_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;COMPILE_OPTIONS" ${ARGN})
  set(corpus ${KORAVEL_FUZZ_DIR}/corpus/${name})
  set(target fuzz-${name})
  if(KORAVEL_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined
                                             ${F_COMPILE_OPTIONS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    set(scratch ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${scratch})
    set(args -max_total_time=${KORAVEL_FUZZ_SMOKE_SECONDS} -runs=500000 -seed=1
             -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
    if(EXISTS ${KORAVEL_FUZZ_DIR}/${name}.dict)
      list(APPEND args -dict=${KORAVEL_FUZZ_DIR}/${name}.dict)
    endif()
    add_test(NAME ${target}-smoke COMMAND ${target} ${args} ${scratch} ${corpus})
    set(test ${target}-smoke)
  else()
    add_executable(${target} ${F_SOURCES} ${KORAVEL_FUZZ_DIR}/replay_main.cpp)
    target_compile_options(${target} PRIVATE ${F_COMPILE_OPTIONS})
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    if(NOT EXISTS ${corpus})
      message(FATAL_ERROR "fuzz target ${name} has no seed corpus in ${corpus}")
    endif()
    add_test(NAME ${target}-replay COMMAND ${target} ${corpus})
    set(test ${target}-replay)
  endif()
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "KORAVEL_TEST=1" LABELS fuzz)
endfunction()

# The geometry kit and the trace reader and decoder, in either form.
function(koravel_fuzz_geometry_and_trace)
  # The fuzzer works the kit's formulas out again: no fused multiply-add there either.
  # Clang also warns that the kit's C-linkage functions return C++ records; they are
  # plain structs of doubles, so the warning says nothing here.
  koravel_fuzz_target(geometry SOURCES ${KORAVEL_FUZZ_DIR}/geometry_fuzz.cpp
                      LIBS geometry
                      COMPILE_OPTIONS -ffp-contract=off
                                      $<$<CXX_COMPILER_ID:Clang>:-Wno-return-type-c-linkage>)
  koravel_fuzz_target(trace SOURCES ${KORAVEL_FUZZ_DIR}/trace_fuzz.cpp LIBS trace)
endfunction()
