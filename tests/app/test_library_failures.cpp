// Library calls that fail: a stream the library cannot make, and a music
// library that finds no driver. SDL_RWFromConstMem and MikMod_Exit are
// interposed in this test program and forward to the libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "assets/pictures.h"
#include "music/music.h"

namespace {
bool refuse_streams = false;
int exits = 0;
}  // namespace

extern "C" SDL_RWops* SDL_RWFromConstMem(const void* mem, int size) {
  using FromConstMem = SDL_RWops* (*)(const void*, int);
  static FromConstMem real = reinterpret_cast<FromConstMem>(dlsym(RTLD_NEXT, "SDL_RWFromConstMem"));
  return refuse_streams ? nullptr : real(mem, size);
}

extern "C" void MikMod_Exit() {
  using Exit = void (*)();
  static Exit real = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "MikMod_Exit"));
  ++exits;
  real();
}

TEST(LibraryFailures, AStreamThatCannotBeMadeGivesNoPictureAndNoModule) {
  refuse_streams = true;
  EXPECT_EQ(decode_picture(EMBEDDED_ASSETS.background), nullptr);
  EXPECT_EQ(decode_picture(EMBEDDED_ASSETS.font), nullptr);
  MikMod_RegisterDriver(&drv_nos);
  MikMod_RegisterLoader(&load_s3m);
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  init_music_and_load(s);
  refuse_streams = false;
  EXPECT_TRUE(s.music_ready);
  EXPECT_EQ(s.module, nullptr);
  shut_down_music(s);
  EXPECT_EQ(exits, 1);
}

TEST(LibraryFailures, MusicLibraryIsShutDownAlsoAfterAFailedInit) {
  // Only the OSS driver, and no OSS device: initialisation fails.
  if (drv_oss.IsPresent()) GTEST_SKIP() << "this machine has an OSS device";
  MikMod_RegisterDriver(&drv_oss);
  MikMod_RegisterLoader(&load_s3m);
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  init_music_and_load(s);
  ASSERT_FALSE(s.music_ready);
  EXPECT_EQ(s.module, nullptr) << "nothing is loaded into a mixer that is not up";
  exits = 0;
  shut_down_music(s);
  EXPECT_EQ(exits, 1);
  shut_down_music(s);
  EXPECT_EQ(exits, 1) << "shut down once";
}

TEST(LibraryFailures, MusicLibraryNeverInitialisedIsNotShutDown) {
  // An intro skipped for want of a display: MikMod_Exit would follow a null driver.
  IntroState s{};
  exits = 0;
  shut_down_music(s);
  EXPECT_EQ(exits, 0);
}
