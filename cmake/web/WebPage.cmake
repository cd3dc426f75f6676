# The browser build's outputs, all in INTRO_WEB_OUTPUT_DIR: intro.js and
# intro.wasm with index.html (needs an HTTP server), and intro.html, one file
# with the program inside that also works when opened from disk.
set(INTRO_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Where the page and the program go")
set(web_dir ${CMAKE_SOURCE_DIR}/src/web)
set(web_link_options
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_main,_intro_key,_intro_first_frame
  -sEXPORTED_RUNTIME_METHODS=callMain
  --js-library ${web_dir}/page_library.js)

foreach(variant intro intro_single)
  add_executable(${variant} ${web_dir}/main.cpp)
  target_link_libraries(${variant} PRIVATE intro_core intro_media)
  target_link_options(${variant} PRIVATE ${web_link_options})
  set_target_properties(${variant} PROPERTIES SUFFIX .js LINK_DEPENDS ${web_dir}/page_library.js)
endforeach()
set_target_properties(intro PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${INTRO_WEB_OUTPUT_DIR})
# The single file: the program, its wasm inlined, inside the page.
target_link_options(intro_single PRIVATE -sSINGLE_FILE=1)

set(page_script ${CMAKE_SOURCE_DIR}/cmake/web/make_page.cmake)
# The page's ?tv= names are the TV layouts' (src/display/layouts.h), written in.
string(REPLACE ";" "," page_tv_states "${INTRO_TV_STATES}")
add_custom_command(OUTPUT ${INTRO_WEB_OUTPUT_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/page.html -DOUTPUT=${INTRO_WEB_OUTPUT_DIR}/index.html
    -DTV_STATES=${page_tv_states} -DSCRIPT_SRC=intro.js -P ${page_script}
  DEPENDS ${web_dir}/page.html ${page_script} ${INTRO_LAYOUTS_HEADER})
add_custom_command(OUTPUT ${INTRO_WEB_OUTPUT_DIR}/intro.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web_dir}/page.html -DOUTPUT=${INTRO_WEB_OUTPUT_DIR}/intro.html
    -DTV_STATES=${page_tv_states} -DSCRIPT_FILE=$<TARGET_FILE:intro_single> -P ${page_script}
  DEPENDS ${web_dir}/page.html ${page_script} ${INTRO_LAYOUTS_HEADER} intro_single)
add_custom_target(web_page ALL DEPENDS ${INTRO_WEB_OUTPUT_DIR}/index.html ${INTRO_WEB_OUTPUT_DIR}/intro.html intro)
