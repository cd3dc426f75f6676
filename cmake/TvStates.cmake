# intro_tv_states(HEADER OUTVAR): the TV states' names, in TvOutMode's order,
# from the rows of TV_LAYOUTS in HEADER (src/display/layouts.h, one row a
# line): the names INTRO_DESKTOP_TV takes and the build writes into the page.
function(intro_tv_states header outvar)
  file(STRINGS ${header} rows REGEX "^ *{TvOutMode::[A-Za-z0-9]+, \"[A-Za-z0-9]+\"")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\"([A-Za-z0-9]+)\"" found "${row}")
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  set(${outvar} ${names} PARENT_SCOPE)
endfunction()
