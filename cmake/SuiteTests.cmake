# Run after a test binary is built: lists its tests and writes the CTest file
# that registers them. A process start costs more than most cases, so:
# - a suite runs with up to BUNDLE others after one another in one process,
#   one CTest entry named "<binary>: <first suite>..<last suite>";
# - a suite named in ALONE, whose cases wait on servers, boards or cleaners,
#   is an entry of its own, so that its waits never hold up other suites;
# - a suite named in EACH (or every suite, with EACH "*"), whose cases each
#   wait for seconds, is registered case by case, so that its cases spread
#   over the cores.
#
#   cmake -D EXE=<binary> -D OUT=<file> -D ALONE=<a,b> -D EACH=<a,b|*>
#         -D WORKDIR=<dir> -D BIN=<programs dir> -D TIMEOUT=<seconds>
#         [-D BUNDLE=<n>] -P SuiteTests.cmake
cmake_policy(SET CMP0057 NEW)
cmake_policy(SET CMP0054 NEW)
string(REPLACE "," ";" ALONE "${ALONE}")
string(REPLACE "," ";" EACH "${EACH}")
if(NOT BUNDLE)
  set(BUNDLE 12)
endif()
get_filename_component(binary "${EXE}" NAME)
string(REGEX REPLACE "^tests_" "" binary "${binary}")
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

# register(<name> <filter> <extra properties>)
macro(register entry filter extra)
  string(APPEND text "add_test([==[${entry}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND text "set_tests_properties([==[${entry}]==] PROPERTIES ${props}${extra})\n")
endmacro()

set(bundle "")
set(bundle_first "")
set(bundle_last "")
set(bundle_size 0)

macro(flush_bundle)
  if(bundle_size GREATER 0)
    set(bundle_name "${binary}: ${bundle_first}")
    if(bundle_size GREATER 1)
      string(APPEND bundle_name "..${bundle_last}")
    endif()
    register("${bundle_name}" "${bundle}" "")
  endif()
  set(bundle "")
  set(bundle_size 0)
endmacro()

# Suites that wait, and cases that wait, start first, so that none of them
# is left to run by itself at the end. The cost set here stands in every
# run: CTest's own timings order only the entries that have none.
macro(flush_suite)
  if(suite AND suite_cases GREATER 0)
    if(suite_way STREQUAL "own")
      register("${suite}" "${suite}.*" " COST 10")
    elseif(suite_way STREQUAL "together")
      if(bundle_size EQUAL 0)
        set(bundle "${suite}.*")
        set(bundle_first "${suite}")
      else()
        string(APPEND bundle ":${suite}.*")
      endif()
      set(bundle_last "${suite}")
      math(EXPR bundle_size "${bundle_size} + 1")
      if(bundle_size GREATER_EQUAL BUNDLE)
        flush_bundle()
      endif()
    endif()
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(suite_cases 0)
    # A parameterized suite ("Rounds/NodeTest") goes by its own name.
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    if(EACH STREQUAL "*" OR bare IN_LIST EACH)
      set(suite_way "cases")
    elseif(bare IN_LIST ALONE)
      set(suite_way "own")
    else()
      set(suite_way "together")
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    set(name "${CMAKE_MATCH_1}")
    # Disabled cases (benchmarks, helper processes of other tests) are not
    # part of the suite; the scripts that want them name them.
    if(suite MATCHES "^DISABLED_" OR name MATCHES "^DISABLED_")
      continue()
    endif()
    math(EXPR suite_cases "${suite_cases} + 1")
    if(suite_way STREQUAL "cases")
      register("${suite}.${name}" "${suite}.${name}" " COST 10")
    endif()
  endif()
endforeach()
flush_suite()
flush_bundle()
file(WRITE ${OUT} "${text}")
