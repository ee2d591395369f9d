# Installs the naming library into an empty prefix, then configures, builds
# and runs the consumer project against it with find_package(nomen
# <VERSION> REQUIRED); and checks that asking for version 9 fails.
#   cmake -DBUILD=<build dir> -DSOURCE=<consumer dir> -DWORK=<scratch dir>
#         -DCXX=<compiler> -DFLAGS=<compile and link flags>
#         -DVERSION=<the project's major.minor> -P install_test.cmake
file(REMOVE_RECURSE ${WORK})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component sheets)
# A version the package is not: the configuration must stop, saying so.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build9 -DCMAKE_PREFIX_PATH=${WORK}/prefix
                  -DCMAKE_CXX_COMPILER=${CXX} -DNOMEN_WANTED=9
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "version: ${VERSION}")
  message(FATAL_ERROR "find_package(nomen 9 REQUIRED) did not fail as it should (status ${rc}):\n${out}")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix -DNOMEN_WANTED=${VERSION}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/consumer)
if(NOT out STREQUAL "N-37-4-В-а 55°50'00\"\n")
  message(FATAL_ERROR "the consumer printed: ${out}")
endif()
file(REMOVE_RECURSE ${WORK})
