# Installs the naming library into an empty prefix, then configures, builds
# and runs the consumer project against it with find_package(nomen).
#   cmake -DBUILD=<build dir> -DSOURCE=<consumer dir> -DWORK=<scratch dir>
#         -DCXX=<compiler> -DFLAGS=<compile and link flags> -P install_test.cmake
file(REMOVE_RECURSE ${WORK})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component sheets)
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/consumer)
if(NOT out STREQUAL "N-37-4-В-а 55°50'00\"\n")
  message(FATAL_ERROR "the consumer printed: ${out}")
endif()
file(REMOVE_RECURSE ${WORK})
