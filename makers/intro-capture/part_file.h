// A file written under a temporary name beside the one asked for and given
// its name only when it is whole, so that a failed or interrupted run never
// leaves half a file under that name, nor replaces the one that was there;
// and a file's name as the tools show it.
#pragma once

#include <string>

// Creates an empty file of a fresh name beside `path` (".NAME.part-XXXXXX",
// NAME cut to make it shorter than the name itself where that would be too
// long), with the permissions a new file gets; gives its descriptor and its name
// in `part`, or -1 with `error` set (and errno as mkstemp left it).
int create_part_file(const std::string& path, std::string& part, std::string& error);

// The part files made and not yet named or removed are remembered (a few at
// a time): the caller says when one is done with.
void release_part_file(const std::string& part);

// Removes every part file still remembered. Safe in a signal handler.
void remove_part_files();

// A name or text as a person reads it on a terminal: control characters and
// bytes that are not UTF-8 become \xNN, so nothing read can move the cursor
// or cut the line.
std::string printable(const std::string& text);
