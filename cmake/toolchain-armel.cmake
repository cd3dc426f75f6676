# Cross build for 32-bit ARM Linux, soft-float (Debian's armel), and a way to
# use a handheld toolchain of one's own instead.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake \
#         -DINTRO_ARM_SYSROOT=$PWD/build-arm/sysroot
#
# INTRO_ARM_TOOLCHAIN_PREFIX  the compilers' common prefix, path included when
#                             they are not on PATH (default: Debian's
#                             arm-linux-gnueabi-, from g++-arm-linux-gnueabi)
# INTRO_ARM_SYSROOT           a folder laid out like the target's root that holds
#                             the target's SDL 1.2, libmikmod (and GoogleTest):
#                             headers, libraries, pkg-config files. Empty: the
#                             toolchain finds them by itself.
# INTRO_ARM_CPU_FLAGS         code generation for the handheld's ARM920T core
# INTRO_ARM_EMULATOR          how to run a target program on this machine, for
#                             the tests (default: qemu-arm-static over the sysroot)
#
# Debian's armel port is built for ARMv5TE: its C and C++ libraries, libgcc
# and every library in the sysroot contain ARMv5TE instructions. The intro's
# own code is compiled for ARMv4T; the programs as linked need ARMv5TE, so the
# emulator models an ARM926 (ARMv5TEJ), the nearest core the libraries run on.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(INTRO_ARM_TOOLCHAIN_PREFIX "arm-linux-gnueabi-" CACHE STRING
  "Prefix of the ARM cross compilers, e.g. /opt/gp2x/bin/arm-gp2x-linux-gnueabi-")
set(INTRO_ARM_SYSROOT "" CACHE PATH "Root folder of the ARM target's libraries (empty: the toolchain's own)")
set(INTRO_ARM_CPU_FLAGS "-mcpu=arm920t -marm -mfloat-abi=soft" CACHE STRING
  "ARM code generation flags")
set(INTRO_ARM_EMULATOR "" CACHE STRING
  "Runs an ARM program on the build machine, as a ;-list (empty: qemu-arm-static with the sysroot)")
# try_compile projects read this file again and need the same answers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  INTRO_ARM_TOOLCHAIN_PREFIX INTRO_ARM_SYSROOT INTRO_ARM_CPU_FLAGS INTRO_ARM_EMULATOR)

set(CMAKE_C_COMPILER ${INTRO_ARM_TOOLCHAIN_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${INTRO_ARM_TOOLCHAIN_PREFIX}g++)
# Everything is built by one compiler: GCC's notes on how it passed some
# arguments before version 7.1 concern no code here.
set(CMAKE_C_FLAGS_INIT "${INTRO_ARM_CPU_FLAGS} -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "${INTRO_ARM_CPU_FLAGS} -Wno-psabi")

# Programs (pkg-config, qemu) come from the build machine; libraries, headers
# and packages only from the target's side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(INTRO_ARM_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH ${INTRO_ARM_SYSROOT})
  # The sysroot holds the libraries, not the C library the compiler was built
  # with: no --sysroot. pkg-config reads only the sysroot's .pc files and puts
  # the sysroot in front of the paths they give.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${INTRO_ARM_SYSROOT})
  set(_intro_pc_dirs
    ${INTRO_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig
    ${INTRO_ARM_SYSROOT}/usr/lib/pkgconfig
    ${INTRO_ARM_SYSROOT}/usr/local/lib/pkgconfig
    ${INTRO_ARM_SYSROOT}/usr/share/pkgconfig)
  string(REPLACE ";" ":" _intro_pc_dirs "${_intro_pc_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_intro_pc_dirs}")
  unset(ENV{PKG_CONFIG_PATH})
  # The libraries' own dependencies (ALSA, PulseAudio, X11, SDL 2 for
  # libmikmod) are found there by the linker without being linked directly.
  set(_intro_link_dirs
    ${INTRO_ARM_SYSROOT}/lib/arm-linux-gnueabi
    ${INTRO_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi
    ${INTRO_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pulseaudio
    ${INTRO_ARM_SYSROOT}/lib
    ${INTRO_ARM_SYSROOT}/usr/lib)
  string(REPLACE ";" ":" _intro_link_dirs "${_intro_link_dirs}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_intro_link_dirs}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_intro_link_dirs}")
endif()

# The tests run under user-mode emulation: the dynamic loader and the libraries
# come from the sysroot (QEMU_LD_PREFIX), and the settings travel in the
# environment so that programs the tests start inherit them.
if(INTRO_ARM_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INTRO_ARM_EMULATOR})
elseif(INTRO_ARM_SYSROOT)
  find_program(INTRO_QEMU_ARM qemu-arm-static)
  if(INTRO_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env QEMU_LD_PREFIX=${INTRO_ARM_SYSROOT} QEMU_CPU=arm926 ${INTRO_QEMU_ARM})
  endif()
endif()
