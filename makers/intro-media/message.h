// The message subcommand: free UTF-8 text into the scroll message, 823
// characters of codes 32..90 that start with 20 spaces.
#pragma once

#include <string>
#include <vector>

#include "fx/wave.h"

constexpr int LEAD_SPACES = 20;

struct MessageResult {
  std::string text;                   // the whole 823 characters, when accepted
  int used = 0;                       // characters of the maker's text, after the lead
  std::vector<std::string> problems;  // why it was refused, one line each
  std::vector<std::string> changes;   // each sign replaced or dropped, by line and column
  size_t changes_unlisted = 0;        // more changes than those listed
};

// False when the text cannot become a message; `problems` says why and where.
// A sign the font lacks becomes its nearest plain form or is dropped, each
// change listed by line and column; with `strict` it is refused instead.
bool make_message(const std::string& utf8, MessageResult& result, bool strict = false);
