// Small file helpers of intro-media: bounded whole-file reads, writes that
// replace a file only once it is complete, and the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "part_file.h"  // printable

// The largest input each reader takes, far above any real file of its kind,
// so that a device or a runaway file is refused before it fills the memory.
constexpr size_t MAX_PICTURE_BYTES = size_t(256) << 20;  // a 40-million-pixel BMP is 160 MB
constexpr size_t MAX_FONT_BYTES = size_t(64) << 20;   // the largest CJK collections are about 30 MB
constexpr size_t MAX_TEXT_BYTES = size_t(512) << 10;  // the message holds 803 characters
constexpr size_t MAX_MODULE_BYTES = size_t(32) << 20;  // S3M samples are at most 64 KB each

// "512 KiB", "32 MiB": a size as the limits are given.
std::string size_text(size_t bytes);

// Reads the whole of `path` ("-" for standard input), at most `limit`
// bytes; `kind` ("picture", "font", ...) names what was expected in the
// refusals: a missing file, a folder, a larger file (with its size).
bool read_input(const std::string& path, size_t limit, const char* kind, std::vector<uint8_t>& out,
                std::string& error);
// Writes a hidden temporary file beside PATH, then renames it over PATH: a
// failed run leaves no half file, and a link at PATH is replaced, never
// followed.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data,
                      std::string& error);
// The same for a writer of its own: `write` is given the temporary file's name.
bool write_replacing(const std::string& path,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error);
// Creates the folder and its parents when missing.
bool make_folder(const std::string& path, std::string& error);
bool file_exists(const std::string& path);
// The extension in lower case, without the dot ("" when none).
std::string lower_extension(const std::string& path);

// `text` as one word for a shell (bash): as it is when that is safe, else
// quoted, with $'...' and \xNN escapes for control characters.
std::string shell_word(const std::string& text);
