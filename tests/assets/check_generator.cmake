# Runs a media generator into the build tree and compares its output with the
# committed file, byte for byte.
# cmake -DGENERATOR=.. -DOUTPUT=.. -DEXPECTED=.. -P check_generator.cmake
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} is not what ${GENERATOR} writes: run it again and commit its output")
endif()
