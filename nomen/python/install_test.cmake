# Installs the Python package and the QGIS plugin into an empty prefix, then
# imports the package with the system's Python from there alone, names a
# point, and finds the plugin's folder where QGIS looks under the prefix.
#   cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DPYTHON=<python>
#         -DDIR=<package dir relative to the prefix>
#         -DPLUGINS=<QGIS plugin dir relative to the prefix> -P install_test.cmake
file(REMOVE_RECURSE ${WORK})
foreach(component python qgis)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component ${component}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed:\n${out}")
  endif()
endforeach()
foreach(f metadata.txt icon.svg __init__.py algorithms.py)
  if(NOT EXISTS ${WORK}/prefix/${PLUGINS}/nomen_sheets/${f})
    message(FATAL_ERROR "the plugin's ${f} is not in ${WORK}/prefix/${PLUGINS}/nomen_sheets")
  endif()
endforeach()
# -I: no user site, no PYTHONPATH, no current directory on the path.
execute_process(COMMAND ${PYTHON} -I -c
  "import sys; sys.path.insert(0, '${WORK}/prefix/${DIR}'); import nomen; \
print(nomen.__file__.startswith('${WORK}/prefix/'), nomen.sheet(37.6173, 55.7558, 25000).name)"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "True N-37-4-В-а\n")
  message(FATAL_ERROR "the installed module: ${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK})
