# Helpers that keep each folder's build description to a line or two: a
# folder's sources are found by globbing, so adding a file needs no edit here.

# zelk_library(<target> <dir> [LIBS ...]) - static library of every .cpp below
# <dir> except main.cpp files and the files of a folder below it that has a
# CMakeLists.txt of its own (a library of its own).
function(zelk_library target dir)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(list_file ${own})
    get_filename_component(sub ${list_file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(NOT srcs)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp "// nothing here yet\nnamespace { [[maybe_unused]] int unused_; }\n")
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${Z_LIBS})
endfunction()

# zelk_program(<target> <main.cpp> <output name> [LIBS ...]) - an executable
# under its board name (ZELK32, BBS.EXE, NETFOSS.COM ...); skipped while the
# main file does not exist yet.
function(zelk_program target main outname)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  if(NOT EXISTS ${main})
    return()
  endif()
  add_executable(${target} ${main})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${outname})
  target_link_libraries(${target} PRIVATE ${Z_LIBS})
endfunction()

# zelk_link_whole(<target>) - the program is linked whole (static), so that
# it starts without loading shared libraries. A sanitized build
# (scripts/sanitize.sh) cannot link so: there the program loads the
# sanitizers' libraries and is checked like the others.
function(zelk_link_whole target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# zelk_tests(<target> <dir> [LIBS ...] [ALONE suite...] [EACH suite... | EACH *])
# - one GoogleTest binary for a test folder. A process start costs more than
# most cases, so CTest runs a few suites after one another in one process;
# a suite named in ALONE, whose cases wait on servers, boards or cleaners,
# runs as an entry of its own, and the cases of one named in EACH, which
# each wait for a second or more, a few to an entry (see SuiteTests.cmake).
function(zelk_tests target dir)
  cmake_parse_arguments(Z "" "" "LIBS;ALONE;EACH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE zelk_testsupport ${Z_LIBS})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # The list is written after the link: a change of the script relinks.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake)
  string(REPLACE ";" "," alone "${Z_ALONE}")
  string(REPLACE ";" "," each "${Z_EACH}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${out}
            "-D ALONE=${alone}" "-D EACH=${each}" -D WORKDIR=${CMAKE_BINARY_DIR}
            -D BIN=${CMAKE_BINARY_DIR}/bin -D TIMEOUT=${ZELK_TEST_TIMEOUT} "-D SCRATCH=${ZELK_TEST_SCRATCH}"
            -P ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake
    BYPRODUCTS ${out}
    VERBATIM)
  # CTest reads the list once the binary has been built.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file} "if(EXISTS \"${out}\")\n  include(\"${out}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
