# intro_embed_media(TARGET OUTPUT MUSIC BACKGROUND FONT MESSAGE)
# Adds a static library TARGET whose one source, OUTPUT, is generated from the
# four media files by embed_media.cmake, which also rejects files of the wrong form.
function(intro_embed_media target output music background font message)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DMUSIC=${music} -DBACKGROUND=${background} -DFONT=${font} -DMESSAGE=${message}
      -DOUTPUT=${output}
      -P ${CMAKE_SOURCE_DIR}/cmake/embed_media.cmake
    DEPENDS ${music} ${background} ${font} ${message} ${CMAKE_SOURCE_DIR}/cmake/embed_media.cmake
    COMMENT "Checking and embedding the media"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
