# The browser build's SDL 1.2 and libmikmod, both from Debian source packages
# unpacked by tools/build-web.sh. SDL is compiled here from its own sources
# with our configuration (cmake/web/SDL_config.h); libmikmod was built and
# installed by its own CMake files into INTRO_WEB_MIKMOD_PREFIX. Both are
# offered under the target names that pkg-config gives the desktop build.
set(INTRO_WEB_SDL_SOURCE "" CACHE PATH "Unpacked Debian source of SDL 1.2")
set(INTRO_WEB_MIKMOD_PREFIX "" CACHE PATH "Where libmikmod was installed for the browser")
if(NOT EXISTS "${INTRO_WEB_SDL_SOURCE}/src/SDL.c")
  message(FATAL_ERROR "INTRO_WEB_SDL_SOURCE must name SDL 1.2's source folder (tools/build-web.sh sets it)")
endif()
if(NOT EXISTS "${INTRO_WEB_MIKMOD_PREFIX}/include/mikmod.h")
  message(FATAL_ERROR "INTRO_WEB_MIKMOD_PREFIX must name libmikmod's install folder (tools/build-web.sh sets it)")
endif()

# SDL's public headers with our configuration in place of the configure step's.
set(web_sdl_include ${CMAKE_BINARY_DIR}/sdl-include)
file(GLOB web_sdl_headers ${INTRO_WEB_SDL_SOURCE}/include/*.h)
file(COPY ${web_sdl_headers} DESTINATION ${web_sdl_include})
configure_file(${CMAKE_CURRENT_LIST_DIR}/SDL_config.h ${web_sdl_include}/SDL_config.h COPYONLY)

set(s ${INTRO_WEB_SDL_SOURCE}/src)
file(GLOB web_sdl_sources
  ${s}/*.c
  ${s}/audio/SDL_audio.c ${s}/audio/SDL_audiocvt.c ${s}/audio/SDL_mixer.c ${s}/audio/SDL_wave.c
  ${s}/audio/dummy/*.c
  ${s}/cdrom/SDL_cdrom.c ${s}/cdrom/dummy/*.c
  ${s}/cpuinfo/*.c
  ${s}/events/*.c
  ${s}/file/*.c
  ${s}/joystick/SDL_joystick.c ${s}/joystick/dummy/*.c
  ${s}/loadso/dummy/*.c
  ${s}/stdlib/*.c
  ${s}/thread/SDL_thread.c ${s}/thread/generic/*.c
  ${s}/timer/SDL_timer.c ${s}/timer/unix/*.c
  ${s}/video/SDL_*.c ${s}/video/dummy/*.c)
list(FILTER web_sdl_sources EXCLUDE REGEX "_MMX|_m68k|SDL_yuv_mmx")
enable_language(C)
add_library(sdl12_web STATIC ${web_sdl_sources})
target_include_directories(sdl12_web PUBLIC ${web_sdl_include} PRIVATE ${s} ${s}/events ${s}/video
  ${s}/audio ${s}/joystick ${s}/timer ${s}/thread ${s}/cdrom)
# Someone else's code: its warnings are not ours to keep at zero.
target_compile_options(sdl12_web PRIVATE -w)

add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL INTERFACE sdl12_web)
add_library(PkgConfig::MIKMOD INTERFACE IMPORTED)
target_include_directories(PkgConfig::MIKMOD INTERFACE ${INTRO_WEB_MIKMOD_PREFIX}/include)
target_link_libraries(PkgConfig::MIKMOD INTERFACE ${INTRO_WEB_MIKMOD_PREFIX}/lib/libmikmod.a)
