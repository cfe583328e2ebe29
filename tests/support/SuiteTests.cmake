# Writes the CTest file of one test program: one CTest test per test suite,
# which runs the suite's cases in one process with --gtest_filter. Run after
# the program is linked:
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D TEST_PROPERTIES=... -D SLOW=... -P SuiteTests.cmake
# TEST_PROPERTIES: properties every test of the program gets (a CMake list of
# name/value pairs). SLOW: suites that take minutes; CTest starts them first,
# so that none of them is left running alone at the end.
# Starting a test program costs about a second (the sanitizers' start and the
# loader), so a process per case spent more time starting than testing.
cmake_policy(SET CMP0057 NEW)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${rc}):\n${listing}\n${errors}")
endif()

# A text as one bracket argument, whatever it holds.
function(bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

set(properties "")
foreach(item IN LISTS TEST_PROPERTIES)
  bracket(quoted "${item}")
  string(APPEND properties " ${quoted}")
endforeach()

# The listing: a suite's line ends in "." (a typed suite's comment follows
# "  #"), its cases are indented by two spaces (a value's comment follows "  #").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_of_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      list(APPEND cases_of_${suite} "${case}")
    endif()
  endif()
endforeach()

# Tests are named PROGRAM:SUITE (a suite's name may recur in another program).
get_filename_component(program "${TEST_EXECUTABLE}" NAME)
bracket(qexe "${TEST_EXECUTABLE}")
set(content "# Made by SuiteTests.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  list(LENGTH cases_of_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  bracket(qname "${program}:${suite}")
  bracket(qfilter "--gtest_filter=${suite}.*")
  # As long as each case had when it ran on its own.
  math(EXPR timeout "${count} * 300")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  set(cost "")
  if(suite IN_LIST SLOW)
    set(cost " COST 1000")
  endif()
  string(APPEND content "add_test(${qname} ${qexe} ${qfilter})\n"
    "set_tests_properties(${qname} PROPERTIES${properties} TIMEOUT ${timeout}${cost})\n")
endforeach()

file(WRITE "${CTEST_FILE}" "${content}")
