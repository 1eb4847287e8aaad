# SPDX-License-Identifier: MIT
# Test's Song face built in as a subset: the glyphs of Test's own texts, cut
# at build time from the installed face that Test's 宋体 resolves to, and
# registered from the program's resources. Without fontTools or without
# that face, Test is built without it and uses the installed face alone.
#
# Gives tester_ui the header song_subset_build.h (what was built in) and,
# when built in, the resources /tester/fonts/song-regular.otf and, where the
# face has one, song-bold.otf.

set(TESTER_SONG_SOURCE_FAMILY "Noto Serif CJK SC")
set(TESTER_SONG_SUBSET_FAMILY "Test Song")
set(TESTER_SONG_SUBSET OFF)

# A Python with fontTools: the one on PATH may be another installation's.
set(_song_python "")
find_program(_song_python_on_path NAMES python3)
foreach(candidate IN ITEMS "${TESTER_SONG_PYTHON}" "${_song_python_on_path}" /usr/bin/python3)
  if(candidate AND EXISTS "${candidate}")
    execute_process(COMMAND "${candidate}" -c "import fontTools.subset"
                    RESULT_VARIABLE _song_no_fonttools OUTPUT_QUIET ERROR_QUIET)
    if(_song_no_fonttools EQUAL 0)
      set(_song_python "${candidate}")
      break()
    endif()
  endif()
endforeach()

# The source face's regular and bold styles: file, face index and the
# version fontconfig reads from it (checked again when Test starts).
find_program(_song_fc_list NAMES fc-list)
set(_song_faces "")
if(_song_fc_list)
  execute_process(
    COMMAND "${_song_fc_list}" -f "%{weight}|%{fontversion}|%{index}|%{file}\\n"
            "${TESTER_SONG_SOURCE_FAMILY}"
    OUTPUT_VARIABLE _song_faces ERROR_QUIET)
endif()
string(REPLACE "\n" ";" _song_faces "${_song_faces}")
set(TESTER_SONG_REGULAR_VERSION 0)
set(TESTER_SONG_BOLD_VERSION 0)
foreach(line IN LISTS _song_faces)
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 4)
    continue()
  endif()
  list(GET fields 0 weight)
  list(GET fields 1 version)
  list(GET fields 2 index)
  list(GET fields 3 file)
  if(weight EQUAL 80 AND NOT _song_regular_file)
    set(_song_regular_file "${file}")
    set(_song_regular_index ${index})
    set(TESTER_SONG_REGULAR_VERSION ${version})
  elseif(weight EQUAL 200 AND NOT _song_bold_file)
    set(_song_bold_file "${file}")
    set(_song_bold_index ${index})
    set(TESTER_SONG_BOLD_VERSION ${version})
  endif()
endforeach()

set(_song_header_dir "${CMAKE_CURRENT_BINARY_DIR}/song_subset")
set(TESTER_SONG_HEADER_DIR "${_song_header_dir}") # for the tests
target_include_directories(tester_ui PRIVATE "${_song_header_dir}")

if(NOT _song_python)
  message(STATUS "Test: no Python with fontTools (python3-fonttools): "
                 "built without its Song face subset, the installed face is used alone")
  configure_file(resources/song_subset/song_subset_build.h.in "${_song_header_dir}/song_subset_build.h")
  return()
endif()
if(NOT _song_regular_file)
  message(STATUS "Test: no ${TESTER_SONG_SOURCE_FAMILY} installed (fonts-noto-cjk): "
                 "built without its Song face subset, the installed face is used alone")
  configure_file(resources/song_subset/song_subset_build.h.in "${_song_header_dir}/song_subset_build.h")
  return()
endif()
set(TESTER_SONG_SUBSET ON)
if(NOT _song_bold_file)
  set(TESTER_SONG_BOLD_VERSION 0)
endif()
configure_file(resources/song_subset/song_subset_build.h.in "${_song_header_dir}/song_subset_build.h")
message(STATUS "Test: its Song face subset is cut from ${_song_regular_file} "
               "(face ${_song_regular_index}), its bold from '${_song_bold_file}'")

# Every character of Test's clock in every locale, from the clock's own code.
add_executable(tester_clock_characters resources/song_subset/clock_characters.cpp
                                       src/clock_text.cpp)
target_include_directories(tester_clock_characters PRIVATE src)
target_link_libraries(tester_clock_characters PRIVATE Qt6::Core)
set(_song_clock "${CMAKE_CURRENT_BINARY_DIR}/song_subset/clock_characters.txt")
add_custom_command(OUTPUT "${_song_clock}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/song_subset"
  COMMAND tester_clock_characters "${_song_clock}"
  DEPENDS tester_clock_characters
  COMMENT "Listing the characters of Test's clock")

# Test's texts: the characters beyond ASCII in its sources.
file(GLOB_RECURSE _song_sources CONFIGURE_DEPENDS src/*.cpp src/*.h)
set(_song_script "${CMAKE_CURRENT_SOURCE_DIR}/resources/song_subset/make_subset.py")
set(_song_files "")
foreach(style IN ITEMS regular bold)
  if(NOT _song_${style}_file)
    continue()
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/song_subset/song-${style}.otf")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${_song_python}" "${_song_script}" --font "${_song_${style}_file}"
            --index ${_song_${style}_index} --family "${TESTER_SONG_SUBSET_FAMILY}"
            --out "${out}" --texts "${_song_clock}" --sources ${_song_sources}
    DEPENDS "${_song_script}" "${_song_clock}" ${_song_sources}
    COMMENT "Cutting Test's ${style} Song face out of ${_song_${style}_file}"
    VERBATIM)
  list(APPEND _song_files "${out}")
endforeach()

# Stored as they are, so that the font database reads the program's own
# pages, not a copy unpacked onto the heap.
set_source_files_properties(${_song_files} PROPERTIES GENERATED TRUE)
qt_add_resources(tester_ui tester_song_subset
  PREFIX /tester/fonts
  BASE "${CMAKE_CURRENT_BINARY_DIR}/song_subset"
  FILES ${_song_files}
  OPTIONS --no-compress)
