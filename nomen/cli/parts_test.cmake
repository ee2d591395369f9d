# The program's two parts: `nomen` starts without GDAL and PROJ among its
# libraries, runs its GIS part for a cover from the build tree and from an
# installed prefix, and says so when that part is missing.
#   cmake -DBUILD=<build dir> -DNOMEN=<nomen> -DREADELF=<readelf> -DWORK=<scratch dir> -P parts_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(cover cover --scale 1000000 --box 31 50 40 58 --format csv)
function(expect nomen status pattern)
  execute_process(COMMAND ${nomen} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL status OR NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "${nomen} ${ARGN}: status ${rc} (expected ${status})\n${out}${err}")
  endif()
endfunction()

execute_process(COMMAND ${READELF} -d ${NOMEN} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "readelf -d ${NOMEN} failed:\n${dynamic}")
endif()
if(dynamic MATCHES "libgdal|libproj|libgeos")
  message(FATAL_ERROR "nomen is linked with GDAL or PROJ:\n${dynamic}")
endif()

expect(${NOMEN} 0 "name,scale,west,south,east,north,datum\nO-36,1000000,30" ${cover})
# The general help lists the GIS part's subcommands too.
expect(${NOMEN} 0 "\n  cover " --help)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component Unspecified
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
expect(${WORK}/prefix/bin/nomen 0 "\nO-36,1000000,30" ${cover})

file(COPY ${NOMEN} DESTINATION ${WORK}/alone)
expect(${WORK}/alone/nomen 0 "^N-37-4\n$" sheet 37.6 55.7 -s 100k)
expect(${WORK}/alone/nomen 1 "^nomen: this needs nomen's GIS part \\(nomen-gis, with GDAL\\), which cannot be started: No such file"
       ${cover})
file(REMOVE_RECURSE ${WORK})
