# Run after a test binary is built: lists its tests and writes the CTest file
# that registers them. Each suite is one CTest test, run in one process, so
# the suite's cases share a process start; a suite named in ALONE (or every
# suite, with ALONE "*") is registered case by case, so its cases - which start
# servers and boards and wait on them - spread over the cores.
#
#   cmake -D EXE=<binary> -D OUT=<file> -D ALONE=<a,b|*> -D WORKDIR=<dir>
#         -D BIN=<programs dir> -D TIMEOUT=<seconds> -P SuiteTests.cmake
cmake_policy(SET CMP0057 NEW)
string(REPLACE "," ";" ALONE "${ALONE}")
execute_process(COMMAND ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET
                WORKING_DIRECTORY ${WORKDIR} TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(suite "")
set(props "WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT} ENVIRONMENT [==[ZELK_BIN=${BIN}]==]")

macro(flush_suite)
  if(suite AND NOT suite_alone AND suite_cases GREATER 0)
    string(APPEND text "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND text "set_tests_properties([==[${suite}]==] PROPERTIES ${props})\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(suite_cases 0)
    set(suite_alone FALSE)
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    if(ALONE STREQUAL "*" OR bare IN_LIST ALONE)
      set(suite_alone TRUE)
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    set(name "${CMAKE_MATCH_1}")
    # Disabled cases (benchmarks, helper processes of other tests) are not
    # part of the suite; the scripts that want them name them.
    if(suite MATCHES "^DISABLED_" OR name MATCHES "^DISABLED_")
      continue()
    endif()
    math(EXPR suite_cases "${suite_cases} + 1")
    if(suite_alone)
      string(APPEND text "add_test([==[${suite}.${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${name}]==])\n")
      # Cases that wait on servers and boards start first, so that none of
      # them is left to run alone at the end (CTest's own timings replace
      # this after a run).
      string(APPEND text "set_tests_properties([==[${suite}.${name}]==] PROPERTIES ${props} COST 10)\n")
    endif()
  endif()
endforeach()
flush_suite()
file(WRITE ${OUT} "${text}")
