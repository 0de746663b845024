# ost_add_library(<name> [DEPS <targets>...])
#   One static library from the *.cpp/*.h of the current folder (not its sub-folders).
#   Includes name their folder from the project root: #include "core/kmStringUtils.h".
function(ost_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A library whose units have not landed yet still exists as a target.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    ost_add_tests(${name})
  endif()
endfunction()

# ost_add_tests(<library> [DEPS <targets>...])
#   One test executable <library>_tests from tests/*.cpp, discovered by CTest.
function(ost_add_tests lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT tests)
    return()
  endif()
  add_executable(${lib}_tests ${tests})
  target_link_libraries(${lib}_tests PRIVATE ${lib} testkit ${ARG_DEPS})
  target_compile_definitions(${lib}_tests PRIVATE
      OST_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${lib}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
