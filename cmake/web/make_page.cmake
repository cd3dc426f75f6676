# Writes the page from its template: with SCRIPT_SRC, a script element that
# loads that file; with SCRIPT_FILE, that file's text inside the page.
# TV_STATES (comma-separated, in TvOutMode's order) become the names the
# page address's ?tv= takes.
file(READ ${TEMPLATE} page)
string(REPLACE "," "', '" tv_states "${TV_STATES}")
string(REPLACE "@INTRO_TV_STATES@" "['${tv_states}']" page "${page}")
if(DEFINED SCRIPT_SRC)
  set(script "<script src=\"${SCRIPT_SRC}\"></script>")
else()
  file(READ ${SCRIPT_FILE} code)
  # Inside a script element only "</script" could end it early.
  string(REPLACE "</script" "<\\/script" code "${code}")
  set(script "<script>\n${code}\n</script>")
endif()
string(REPLACE "@INTRO_SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
