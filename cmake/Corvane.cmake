include(GoogleTest)

# corvane_library(<name> [DEPS <targets>...])
# Builds every .cpp of the calling folder into the static library <name>.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder that has no sources yet still gives a library to link against.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# corvane_test(<name> [OWN_MAIN] [DEPS <targets>...])
# Builds every .cpp of the calling tests folder into one GoogleTest program and registers its
# cases with ctest. Every case runs with HOME and the XDG folders inside the build tree, and its
# process makes folders of its own below them (tests/support/TestMain.cpp), so a test that
# forgets its own temporary folder never writes into the user's home or into another test's.
function(corvane_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_OWN_MAIN)
    # Each test process makes and removes its own home and XDG folders.
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  set(home ${PROJECT_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home} ${home}/data ${home}/config ${home}/runtime ${home}/tmp)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "CORVANE_FORBID_REAL_HIDRAW=1;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/runtime;TMPDIR=${home}/tmp")
endfunction()
