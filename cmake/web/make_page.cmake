# Writes the page from its template: with SCRIPT_SRC, a script element that
# loads that file; with SCRIPT_FILE, that file's text inside the page.
file(READ ${TEMPLATE} page)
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
