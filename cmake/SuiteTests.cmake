# Run after a test binary is built: lists its tests and writes the CTest file
# that registers them. A process start costs more than most cases, so the
# suites run together: up to BUNDLE suites after one another in one process,
# one CTest entry named "<binary>: <first suite>..<last suite>". A suite named
# in ALONE (or every suite, with ALONE "*") is registered case by case, so its
# cases - which start servers and boards and wait on them - spread over the
# cores.
#
#   cmake -D EXE=<binary> -D OUT=<file> -D ALONE=<a,b|*> -D WORKDIR=<dir>
#         -D BIN=<programs dir> -D TIMEOUT=<seconds> [-D BUNDLE=<n>]
#         -P SuiteTests.cmake
cmake_policy(SET CMP0057 NEW)
string(REPLACE "," ";" ALONE "${ALONE}")
if(NOT BUNDLE)
  set(BUNDLE 6)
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
    string(APPEND text "add_test([==[${bundle_name}]==] [==[${EXE}]==] [==[--gtest_filter=${bundle}]==])\n")
    string(APPEND text "set_tests_properties([==[${bundle_name}]==] PROPERTIES ${props})\n")
  endif()
  set(bundle "")
  set(bundle_size 0)
endmacro()

macro(flush_suite)
  if(suite AND NOT suite_alone AND suite_cases GREATER 0)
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
flush_bundle()
file(WRITE ${OUT} "${text}")
