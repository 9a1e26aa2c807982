# Helpers shared by the project's CMake files.

# kivo_add_subdirectories([EXCEPT <names...>])
# Adds every folder below the current one that has a CMakeLists.txt, so that
# an area adds its own targets without touching the file above it.
function(kivo_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    get_filename_component(name ${child} NAME)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT name IN_LIST ARG_EXCEPT)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kivo_plugin_library(<name> SOURCES <files...>)
# A bundled plug-in library: a shared object in the build's Plugin/ folder.
function(kivo_plugin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${KIVO_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/plugins)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# kivo_test(<name> SOURCES <files...> [LIBS <libs...>] [GUEST <guest programs...>] [PLUGINS <targets...>] [SERIAL])
# A GoogleTest executable registered with CTest. GUEST names programs added
# with kivo_guest_program; PLUGINS names plug-in library targets the test
# loads at run time. SERIAL runs its cases alone, for tests that drive a
# real window in real time. The test sees KIVO_GUEST_DIR, KIVO_PLUGIN_DIR,
# KIVO_BUILD_DIR and KIVO_SOURCE_DIR as string macros.
function(kivo_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS;GUEST;PLUGINS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE kivo_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_link_options(${name} PRIVATE -no-pie)
  foreach(g ${ARG_GUEST})
    add_dependencies(${name} guest_${g})
  endforeach()
  foreach(p ${ARG_PLUGINS})
    add_dependencies(${name} ${p})
  endforeach()
  include(GoogleTest)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# kivo_benchmark(<name> SOURCES <files...> [LIBS ...] [GUEST ...] [PLUGINS ...])
# A benchmark executable in bench/, named kivo-bench-<name>.
function(kivo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;GUEST;PLUGINS" ${ARGN})
  set(target kivo-bench-${name})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${target} PRIVATE kivo_test_support ${ARG_LIBS})
  target_link_options(${target} PRIVATE -no-pie)
  foreach(g ${ARG_GUEST})
    add_dependencies(${target} guest_${g})
  endforeach()
  foreach(p ${ARG_PLUGINS})
    add_dependencies(${target} ${p})
  endforeach()
endfunction()
