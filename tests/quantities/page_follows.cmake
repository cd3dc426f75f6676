# A fifth TV state reaches the build's list of states and the page: the
# intro's table with one row more, read as the build reads it, and the page
# written from it as the browser build writes it. Run as
#   cmake -DSOURCE_DIR=.. -DWORK=.. -P page_follows.cmake
include(${SOURCE_DIR}/cmake/TvStates.cmake)
set(header ${SOURCE_DIR}/src/display/layouts.h)
set(problems "")

intro_tv_states(${header} states)
if(NOT states STREQUAL "Off;On240;On288;OnOther")
  string(APPEND problems "the intro's table gives the states '${states}'\n")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${header} text)
string(REPLACE "enum class TvOutMode { Off, On240, On288, OnOther };"
  "enum class TvOutMode { Off, On240, On288, OnOther, OnWide };" text "${text}")
string(REGEX REPLACE "(\n *{TvOutMode::OnOther[^\n]*)\n"
  "\\1\n    {TvOutMode::OnWide, \"OnWide\", 400, 288, 7, 17, 80, 48, true, 300},\n" text "${text}")
file(WRITE ${WORK}/layouts.h "${text}")
intro_tv_states(${WORK}/layouts.h wider)
if(NOT wider STREQUAL "Off;On240;On288;OnOther;OnWide")
  string(APPEND problems "a table with a fifth row gives the states '${wider}'\n")
endif()

string(REPLACE ";" "," page_states "${wider}")
execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${SOURCE_DIR}/src/web/page.html
    -DOUTPUT=${WORK}/index.html -DTV_STATES=${page_states} -DSCRIPT_SRC=intro.js
    -P ${SOURCE_DIR}/cmake/web/make_page.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND problems "make_page.cmake failed: ${err}\n")
else()
  file(READ ${WORK}/index.html page)
  string(FIND "${page}" "var TV_MODES = ['Off', 'On240', 'On288', 'OnOther', 'OnWide'];" at)
  if(at LESS 0)
    string(APPEND problems "the page does not take the fifth state by name\n")
  endif()
  string(FIND "${page}" "@INTRO_" left)
  if(NOT left LESS 0)
    string(APPEND problems "the page keeps a placeholder\n")
  endif()
endif()

file(REMOVE_RECURSE ${WORK})
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
