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
      # the sizes it checks against
      ${CMAKE_SOURCE_DIR}/src/display/layouts.h ${CMAKE_SOURCE_DIR}/src/fx/wave.h
      ${CMAKE_SOURCE_DIR}/src/assets/embedded.h
    COMMENT "Checking and embedding the media"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()

# intro_media_files(DIR MUSIC BACKGROUND FONT MESSAGE)
# Sets INTRO_MEDIA_MUSIC, _BACKGROUND, _FONT and _MESSAGE to DIR's music.s3m,
# background.bmp, font.bmp and message.txt where DIR has them, else to the
# files given. An empty DIR changes nothing; a DIR that is not a folder stops.
function(intro_media_files dir music background font message)
  set(INTRO_MEDIA_MUSIC ${music} PARENT_SCOPE)
  set(INTRO_MEDIA_BACKGROUND ${background} PARENT_SCOPE)
  set(INTRO_MEDIA_FONT ${font} PARENT_SCOPE)
  set(INTRO_MEDIA_MESSAGE ${message} PARENT_SCOPE)
  if(dir STREQUAL "")
    return()
  endif()
  get_filename_component(dir "${dir}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "INTRO_MEDIA_DIR: ${dir} is not a folder (build/intro-media makes one, see makers/intro-media/README.md; -DINTRO_MEDIA_DIR= builds with the committed media)")
  endif()
  set(found "")
  foreach(pair MUSIC:music.s3m BACKGROUND:background.bmp FONT:font.bmp MESSAGE:message.txt)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 kind)
    list(GET pair 1 name)
    if(EXISTS "${dir}/${name}")
      set(INTRO_MEDIA_${kind} "${dir}/${name}" PARENT_SCOPE)
      list(APPEND found ${name})
    endif()
  endforeach()
  if(found STREQUAL "")
    message(WARNING "INTRO_MEDIA_DIR: ${dir} holds none of background.bmp, font.bmp, message.txt, music.s3m: the committed media are used")
  else()
    string(REPLACE ";" ", " found "${found}")
    message(STATUS "Media from ${dir}: ${found}; the others from assets/")
  endif()
endfunction()
