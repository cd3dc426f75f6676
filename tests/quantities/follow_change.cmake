# Configures this tree again in WORK with the dimming at DIM_PERCENT and the
# scroll step at SCROLL_STEP, builds only quantity_tests and what it runs
# (intro-media, and the intro's code it shares), runs it there, and removes
# WORK again.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${WORK})
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message("${what}: done")
  if(what STREQUAL "run")
    message("${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
# No optimisation: the build is there to be run once, briefly.
step(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK} -DCMAKE_BUILD_TYPE=Debug
  -DINTRO_DIM_PERCENT=${DIM_PERCENT} -DINTRO_SCROLL_STEP=${SCROLL_STEP} -DINTRO_WEB_TESTS=OFF)
step(build ${CMAKE_COMMAND} --build ${WORK} --target quantity_tests -j2)
step(run ${CMAKE_COMMAND} -E env INTRO_QUANTITIES_ASKED=${DIM_PERCENT},${SCROLL_STEP}
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ${WORK}/tests/quantities/quantity_tests)
file(REMOVE_RECURSE ${WORK})
