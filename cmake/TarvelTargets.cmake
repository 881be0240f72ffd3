# Warnings are set per target so that only our own code is held to them.
function(tarvel_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
endfunction()

# tarvel_add_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [DEPS ...] [SELF_REGISTERING])
# makes tarvel_<name> with the alias tarvel::<name>. PUBLIC dependencies are part of the
# library's interface (its headers include theirs); PRIVATE ones are used by its sources only, so
# their headers stay out of reach of every consumer. DEPS is the older spelling of PUBLIC.
# SELF_REGISTERING links the library whole into every program that uses it: its objects register
# themselves from static initialisers and nothing else refers to them.
function(tarvel_add_library name)
  cmake_parse_arguments(ARG "SELF_REGISTERING" "" "SOURCES;PUBLIC;PRIVATE;DEPS" ${ARGN})
  add_library(tarvel_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tarvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvel_${name} PUBLIC ${ARG_PUBLIC} ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  tarvel_set_warnings(tarvel_${name})
  if(ARG_SELF_REGISTERING)
    add_library(tarvel_${name}_whole INTERFACE)
    target_link_libraries(tarvel_${name}_whole
      INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tarvel_${name}>")
    add_library(tarvel::${name} ALIAS tarvel_${name}_whole)
  else()
    add_library(tarvel::${name} ALIAS tarvel_${name})
  endif()
endfunction()

# tarvel_add_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [WHOLE_PROGRAM]) builds one GoogleTest
# program and registers its cases with CTest. WHOLE_PROGRAM registers the program as one CTest test
# instead, for programs whose fixture (a PostgreSQL cluster) is worth starting only once.
function(tarvel_add_test name)
  cmake_parse_arguments(ARG "WHOLE_PROGRAM" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tarvel_set_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_WHOLE_PROGRAM)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
