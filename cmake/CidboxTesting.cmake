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
