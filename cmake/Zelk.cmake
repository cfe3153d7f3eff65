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

# zelk_tests(<target> <dir> [LIBS ...]) - one GoogleTest binary for a test
# folder, registered with CTest case by case.
function(zelk_tests target dir)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE zelk_testsupport ${Z_LIBS})
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    # One variable only: a list here would reach the tests as separate
    # properties. The offscreen platform is set by the tests' main.
    PROPERTIES TIMEOUT 180 ENVIRONMENT "ZELK_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()
