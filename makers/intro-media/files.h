// Small file helpers of intro-media: whole-file reads, writes that replace
// a file only once it is complete, and the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// Writes PATH.part, then renames it over PATH: a failed run leaves no half file.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data,
                      std::string& error);
// Creates the folder and its parents when missing.
bool make_folder(const std::string& path, std::string& error);
bool file_exists(const std::string& path);
// The extension in lower case, without the dot ("" when none).
std::string lower_extension(const std::string& path);
