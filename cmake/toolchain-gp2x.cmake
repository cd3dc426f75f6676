# Cross build for the handheld's stock firmware: static old-ABI ARMv4T
# programs, with the compilers and libraries that tools/build-handheld.sh
# makes in its build folder (INTRO_GP2X_DIR, default build-gp2x).
#
#   cmake -S . -B build-gp2x/intro -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-gp2x.cmake \
#         -DINTRO_GP2X_DIR=$PWD/build-gp2x -DINTRO_PLATFORM=handheld
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(INTRO_GP2X_DIR "${CMAKE_CURRENT_LIST_DIR}/../build-gp2x" CACHE PATH
  "Build folder of tools/build-handheld.sh (compiler wrappers and sysroot)")
get_filename_component(INTRO_GP2X_DIR "${INTRO_GP2X_DIR}" ABSOLUTE)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES INTRO_GP2X_DIR)

set(CMAKE_C_COMPILER ${INTRO_GP2X_DIR}/toolchain/gp2x-cc)
set(CMAKE_CXX_COMPILER ${INTRO_GP2X_DIR}/toolchain/gp2x-c++)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "Archive indexer")

set(CMAKE_FIND_ROOT_PATH ${INTRO_GP2X_DIR}/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the sysroot's SDL and libmikmod, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${INTRO_GP2X_DIR}/sysroot/usr/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Tests run the programs under qemu's ARMv4T model, which stops at any
# ARMv5 instruction.
find_program(INTRO_QEMU_ARM qemu-arm-static)
if(INTRO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INTRO_QEMU_ARM} -cpu ti925t)
endif()
