# Run by CTest before the tests (TEST_INCLUDE_FILES): one CTest test per GoogleTest suite of a
# test executable, run as "<exe> --gtest_filter=<Suite>.*". A suite's cases share one process, as
# they share their fixture; the suites run in parallel. Each test carries the executable's name as
# its label ("ctest -L '^cash_tests$'").
#   Inputs: OST_SUITES_NAME, OST_SUITES_CMAKE, OST_SUITES_EXE, OST_SUITES_ENV (list), OST_SUITES_TIMEOUT, OST_SUITES_WORKDIR,
#   OST_SUITES_FIXTURES (list of "Suite=SETUP:name" or "Prefix*=REQUIRED:name").
if(NOT EXISTS "${OST_SUITES_EXE}")
  add_test("${OST_SUITES_NAME}_NOT_BUILT" "${OST_SUITES_EXE}")
  set_tests_properties("${OST_SUITES_NAME}_NOT_BUILT" PROPERTIES LABELS "${OST_SUITES_NAME}")
  return()
endif()
execute_process(COMMAND "${OST_SUITES_CMAKE}" -E env ${OST_SUITES_ENV} "${OST_SUITES_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${OST_SUITES_WORKDIR}"
                TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  # Listing failed: one test that runs the executable shows why.
  add_test("${OST_SUITES_NAME}_LIST_FAILED" "${OST_SUITES_EXE}" --gtest_list_tests)
  set_tests_properties("${OST_SUITES_NAME}_LIST_FAILED" PROPERTIES LABELS "${OST_SUITES_NAME}")
  return()
endif()
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  # Suites stand at the start of a line and end with "." (parameterised ones carry a comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    add_test("${suite}" "${OST_SUITES_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES
        ENVIRONMENT "${OST_SUITES_ENV}" TIMEOUT ${OST_SUITES_TIMEOUT} LABELS "${OST_SUITES_NAME}"
        WORKING_DIRECTORY "${OST_SUITES_WORKDIR}")
    foreach(fixture IN LISTS OST_SUITES_FIXTURES)
      if(fixture MATCHES "^([^=]+)=(SETUP|REQUIRED):(.+)$")
        set(pattern "${CMAKE_MATCH_1}")
        set(kind "${CMAKE_MATCH_2}")
        set(name "${CMAKE_MATCH_3}")
        set(hit FALSE)
        if(pattern MATCHES "^(.*)\\*$")
          string(FIND "${suite}" "${CMAKE_MATCH_1}" at)
          if(at EQUAL 0)
            set(hit TRUE)
          endif()
        elseif(suite STREQUAL pattern)
          set(hit TRUE)
        endif()
        if(hit)
          set_tests_properties("${suite}" PROPERTIES FIXTURES_${kind} "${name}")
        endif()
      endif()
    endforeach()
  endif()
endforeach()
