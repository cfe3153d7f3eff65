# Run after a test binary is built: lists its tests and writes the CTest file
# that registers them. A process start costs more than most cases, so:
# - a suite runs with up to BUNDLE others after one another in one process,
#   one CTest entry named "<binary>:<first suite>..<last suite>" (no blank:
#   CTest keeps its timings in a file of blank-separated fields, and an
#   entry whose name has a blank never gets one, so it would always start
#   last);
# - a suite named in ALONE, whose cases wait on servers, boards or cleaners,
#   is an entry of its own, so that its waits never hold up other suites;
# - the cases of a suite named in EACH (or of every suite, with EACH "*",
#   but for those named in ALONE), which each wait for a second or more,
#   run up to CHUNK to an entry, "<binary>:<first case>+<cases after it>",
#   so that they spread over the cores without a process start for every
#   case: on a busy machine a start of a test binary costs more processor
#   time than most of these cases. The cases are dealt out in turn, the
#   first to the first entry, the second to the second, and so on, so that
#   the cases of one suite, which tend to wait alike, go to different
#   entries.
#
# With SCRATCH, the entries make their scratch boards in that folder
# (TMPDIR).
#
#   cmake -D EXE=<binary> -D OUT=<file> -D ALONE=<a,b> -D EACH=<a,b|*>
#         -D WORKDIR=<dir> -D BIN=<programs dir> -D TIMEOUT=<seconds>
#         [-D SCRATCH=<dir>] [-D BUNDLE=<n>] [-D CHUNK=<n>] -P SuiteTests.cmake
cmake_policy(SET CMP0057 NEW)
cmake_policy(SET CMP0054 NEW)
string(REPLACE "," ";" ALONE "${ALONE}")
string(REPLACE "," ";" EACH "${EACH}")
if(NOT BUNDLE)
  set(BUNDLE 12)
endif()
if(NOT CHUNK)
  set(CHUNK 4)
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
set(environment "ZELK_BIN=${BIN}")
if(SCRATCH)
  string(APPEND environment ";TMPDIR=${SCRATCH}")
endif()
set(props "WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${environment}]==]")

# register(<name> <filter> <extra properties>)
macro(register entry filter extra)
  string(APPEND text "add_test([==[${entry}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND text "set_tests_properties([==[${entry}]==] PROPERTIES ${props}${extra})\n")
endmacro()

# The suites gathered for the next bundle.
set(bundle "")

macro(flush_bundle)
  list(LENGTH bundle bundle_size)
  if(bundle_size GREATER 0)
    list(GET bundle 0 first)
    set(bundle_name "${binary}:${first}")
    if(bundle_size GREATER 1)
      list(GET bundle -1 last)
      string(APPEND bundle_name "..${last}")
    endif()
    list(TRANSFORM bundle APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" filter)
    register("${bundle_name}" "${filter}" "")
  endif()
  set(bundle "")
endmacro()

# The cases of the EACH suites, in the order listed.
set(cases "")

# Deals the cases gathered in `cases` out to entries of up to CHUNK.
macro(register_cases)
  list(LENGTH cases cases_count)
  if(cases_count GREATER 0)
    math(EXPR entries "(${cases_count} + ${CHUNK} - 1) / ${CHUNK}")
    math(EXPR last_entry "${entries} - 1")
    foreach(e RANGE ${last_entry})
      set(members "")
      foreach(i RANGE ${e} ${cases_count} ${entries})
        if(i LESS cases_count)
          list(GET cases ${i} one)
          list(APPEND members "${one}")
        endif()
      endforeach()
      list(GET members 0 first)
      list(LENGTH members taken)
      set(entry_name "${binary}:${first}")
      if(taken GREATER 1)
        math(EXPR more "${taken} - 1")
        string(APPEND entry_name "+${more}")
      endif()
      list(JOIN members ":" filter)
      register("${entry_name}" "${filter}" "")
    endforeach()
  endif()
endmacro()

macro(flush_suite)
  if(suite AND suite_cases GREATER 0)
    if(suite_way STREQUAL "own")
      register("${suite}" "${suite}.*" "")
    elseif(suite_way STREQUAL "together")
      list(APPEND bundle "${suite}")
      list(LENGTH bundle bundle_size)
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
    if(bare IN_LIST ALONE)
      set(suite_way "own")
    elseif(EACH STREQUAL "*" OR bare IN_LIST EACH)
      set(suite_way "cases")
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
      list(APPEND cases "${suite}.${name}")
    endif()
  endif()
endforeach()
flush_suite()
flush_bundle()
register_cases()
file(WRITE ${OUT} "${text}")
# The binary's own list beside it, for the check that every case is run by
# some entry: the check reads it instead of starting every test binary.
string(REGEX REPLACE "_suites\\.cmake$" "" case_list "${OUT}")
string(REPLACE "\\;" ";" listing "${listing}")
file(WRITE "${case_list}_cases.txt" "# ${EXE}\n${listing}")
