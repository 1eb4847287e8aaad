# SPDX-License-Identifier: MIT
# How every part declares its tests, so that names and labels follow one
# rule: a test is named PART.Suite.Case (PART.name for a plain test), carries
# the label PART, and x11 too when it needs an X display.
include(GoogleTest)

function(_cidbox_test_labels out part x11 more)
  set(labels ${part} ${more})
  if(x11)
    list(APPEND labels x11)
  endif()
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# cidbox_add_gtest(target PART part [X11] [NO_PRETTY_VALUES] [TIMEOUT seconds]
#                  [DISCOVERY_MODE POST_BUILD|PRE_TEST] [TEST_SUFFIX suffix]
#                  [LABELS more...] [ENVIRONMENT name=value...]
#                  [PROPERTIES name value...])
# Registers the GoogleTest cases of `target`, found when it is built.
function(cidbox_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "X11;NO_PRETTY_VALUES" "PART;TIMEOUT;DISCOVERY_MODE;TEST_SUFFIX"
                        "LABELS;ENVIRONMENT;PROPERTIES")
  if(NOT arg_PART OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cidbox_add_gtest(${target} PART part [X11] ...): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _cidbox_test_labels(labels ${arg_PART} "${arg_X11}" "${arg_LABELS}")
  set(options)
  if(arg_NO_PRETTY_VALUES)
    list(APPEND options NO_PRETTY_VALUES)
  endif()
  if(arg_TEST_SUFFIX)
    list(APPEND options TEST_SUFFIX ${arg_TEST_SUFFIX})
  endif()
  if(arg_DISCOVERY_MODE)
    list(APPEND options DISCOVERY_MODE ${arg_DISCOVERY_MODE})
  endif()
  set(properties ${arg_PROPERTIES})
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${arg_PART}."
    TEST_LIST ${target}${arg_TEST_SUFFIX}_TESTS
    DISCOVERY_TIMEOUT 30
    ${options}
    ${properties})
  # The labels and the environment are set once the cases are known: through
  # the PROPERTIES of gtest_discover_tests a list would be split into
  # separate arguments.
  set(list ${target}${arg_TEST_SUFFIX}_TESTS)
  set(text "LABELS \"${labels}\"")
  if(arg_ENVIRONMENT)
    string(APPEND text " ENVIRONMENT \"${arg_ENVIRONMENT}\"")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
  file(WRITE ${file}
    "if(${list})\n"
    "  set_tests_properties(\${${list}} PROPERTIES ${text})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# cidbox_add_test(name PART part [X11] [LABELS more...] COMMAND command...)
# A test that is one command; other properties go on PART.name afterwards.
function(cidbox_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "X11" "PART" "LABELS;COMMAND")
  if(NOT arg_PART OR NOT arg_COMMAND OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cidbox_add_test(${name} PART part [X11] COMMAND ...): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _cidbox_test_labels(labels ${arg_PART} "${arg_X11}" "${arg_LABELS}")
  add_test(NAME ${arg_PART}.${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${arg_PART}.${name} PROPERTIES LABELS "${labels}")
endfunction()

# The clang that builds the libFuzzer targets, found and tried once: the
# compiler of the build when it is clang, else a clang++ on the path. clang
# alone is not enough: the libFuzzer runtime is a package of its own.
function(_cidbox_fuzz_clang out)
  get_property(tried GLOBAL PROPERTY CIDBOX_FUZZ_CLANG_TRIED)
  if(NOT tried)
    set_property(GLOBAL PROPERTY CIDBOX_FUZZ_CLANG_TRIED ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(clang ${CMAKE_CXX_COMPILER})
    else()
      find_program(CIDBOX_FUZZ_CLANG NAMES clang++ clang++-16 clang++-15 clang++-14)
      set(clang ${CIDBOX_FUZZ_CLANG})
    endif()
    if(clang)
      set(probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
      file(WRITE ${probe_dir}/probe.cpp
        "#include <cstddef>\n#include <cstdint>\n"
        "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
      execute_process(COMMAND ${clang} -fsanitize=fuzzer,address,undefined
          ${probe_dir}/probe.cpp -o ${probe_dir}/probe
        RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
      if(NOT probe_result EQUAL 0)
        message(STATUS "${clang} cannot build libFuzzer targets: the fuzz targets are left out")
        set(clang "")
      endif()
    else()
      message(STATUS "clang++ not found: the fuzz targets are left out")
    endif()
    set_property(GLOBAL PROPERTY CIDBOX_FUZZ_CLANG "${clang}")
  endif()
  get_property(clang GLOBAL PROPERTY CIDBOX_FUZZ_CLANG)
  set(${out} "${clang}" PARENT_SCOPE)
endfunction()

# cidbox_add_fuzz(name PART part SOURCES files... RUNS n MAX_LEN n
#                 [INCLUDES folders...] [DEPENDS headers...] [DICT file]
#                 [SEEDS folders...] [TIMEOUT seconds])
# A libFuzzer target, built with clang whatever compiler builds the rest, as
# the target PART_fuzz and the program PART_name_fuzzer in this build
# folder; run as the test PART.fuzz_name for a fixed number of runs (seed 1)
# over the seed folders (only read; new inputs go to a corpus folder in the
# build tree). A fixed number of runs, not a time, so that a loaded machine
# does the same work, only slower.
# Left out, with one message, where no clang can build libFuzzer targets.
function(cidbox_add_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PART;RUNS;MAX_LEN;DICT;TIMEOUT"
                        "SOURCES;INCLUDES;DEPENDS;SEEDS")
  if(NOT arg_PART OR NOT arg_SOURCES OR NOT arg_RUNS OR NOT arg_MAX_LEN OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cidbox_add_fuzz(${name} PART part SOURCES ... RUNS n MAX_LEN n): "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  _cidbox_fuzz_clang(clang)
  if(NOT clang)
    return()
  endif()
  set(flags -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  foreach(dir IN LISTS arg_INCLUDES)
    list(APPEND flags -I${dir})
  endforeach()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${arg_PART}_${name}_fuzzer)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${clang} ${flags} ${arg_SOURCES} -o ${bin}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building the ${arg_PART} ${name} fuzz target with clang"
    VERBATIM)
  add_custom_target(${arg_PART}_fuzz ALL DEPENDS ${bin})
  set(options -runs=${arg_RUNS} -seed=1 -max_len=${arg_MAX_LEN})
  if(arg_DICT)
    list(APPEND options -dict=${arg_DICT})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  file(MAKE_DIRECTORY ${corpus})
  cidbox_add_test(fuzz_${name} PART ${arg_PART} LABELS fuzz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
      ${bin} ${options} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${corpus} ${arg_SEEDS})
  if(arg_TIMEOUT)
    set_tests_properties(${arg_PART}.fuzz_${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
