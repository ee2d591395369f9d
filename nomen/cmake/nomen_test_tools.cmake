# The nomen tests need GoogleTest, and as their references PROJ's and GDAL's
# own command lines (cs2cs, ogrinfo) and pyproj of the system's Python.
# Without one of them nomen's tests are switched off with a message that
# names the Debian package; tests/run.sh installs them all.
find_package(GTest QUIET)
find_program(CS2CS cs2cs)
find_program(OGRINFO ogrinfo)
find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(nomen_missing "")
if(NOT GTest_FOUND)
  list(APPEND nomen_missing "GoogleTest (Debian: libgtest-dev)")
endif()
if(NOT CS2CS)
  list(APPEND nomen_missing "cs2cs (Debian: proj-bin)")
endif()
if(NOT OGRINFO)
  list(APPEND nomen_missing "ogrinfo (Debian: gdal-bin)")
endif()

# nomen_system_python_has(<variable> <module>): sets the variable to TRUE
# when the system's Python imports the module, else to FALSE.
function(nomen_system_python_has variable module)
  set(found FALSE)
  if(SYSTEM_PYTHON)
    execute_process(COMMAND ${SYSTEM_PYTHON} -c "import ${module}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(found TRUE)
    endif()
  endif()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

nomen_system_python_has(nomen_pyproj_ok pyproj)
if(NOT nomen_pyproj_ok)
  list(APPEND nomen_missing "pyproj for /usr/bin/python3 (Debian: python3-pyproj)")
endif()
if(nomen_missing)
  list(JOIN nomen_missing " and " nomen_missing)
  message(WARNING "nomen's tests switched off: ${nomen_missing} not found. "
                  "tests/run.sh installs what the tests need, builds and runs them.")
  set(NOMEN_TESTS OFF)
endif()

include(GoogleTest)

# nomen_add_tests(<target> <library> <sources>...): a GoogleTest binary of
# the sources, linked with the library and the tests' process runner
# ("tests/process.h"), and registered with CTest.
function(nomen_add_tests target library)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${library} nomen_test_process GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
