// Message conversion: UTF-8 decoding, capitals, accents and typographic
// marks to their plain forms, whitespace collapsed, lead and padding.
#include "message.h"

#include <cstdint>
#include <cstdio>

#include "assets/embedded.h"

namespace {

struct Source {
  int line, column;
};

// Base letters of U+00C0..U+017F (capitals; '\0' where there is none).
const char LATIN1[] =
    "AAAAAAACEEEEIIII"    // C0-CF (C6 AE handled apart)
    "DNOOOOO\0OUUUUYTS"   // D0-DF (D7 multiplication sign, DE thorn, DF sharp s apart)
    "AAAAAAACEEEEIIII"    // E0-EF
    "DNOOOOO\0OUUUUYTY";  // F0-FF
static_assert(sizeof LATIN1 == 65, "one letter for each of U+00C0..U+00FF");
const char LATIN_A[] =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIJJJJKKKLLLLLLLLLL"
    "NNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
static_assert(sizeof LATIN_A == 129, "one letter for each of U+0100..U+017F");

// Plain forms of one code point outside ASCII; "" when there is none.
std::string plain_form(uint32_t cp) {
  switch (cp) {
    case 0xC6:
    case 0xE6:
      return "AE";
    case 0xDE:
    case 0xFE:
      return "TH";
    case 0xDF:
      return "SS";
    case 0x152:
    case 0x153:
      return "OE";
    case 0x132:
    case 0x133:
      return "IJ";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0xB4:
      return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
    case 0xAB:
    case 0xBB:
      return "\"";
    case 0x2039:
    case 0x203A:
      return "'";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
      return "-";
    case 0x2026:
      return "...";
    case 0x2022:
    case 0xB7:
      return "*";
    case 0xD7:
      return "X";
    default:
      break;
  }
  if (cp >= 0xC0 && cp <= 0xFF && LATIN1[cp - 0xC0] != '\0')
    return std::string(1, LATIN1[cp - 0xC0]);
  if (cp >= 0x100 && cp <= 0x17F) return std::string(1, LATIN_A[cp - 0x100]);
  return "";
}

// Nearest shown forms of signs that `--strict` refuses: currency, marks,
// fractions, and the ASCII brackets and marks the font lacks.
std::string near_form(uint32_t cp) {
  switch (cp) {
    case 0x20AC:
      return "EUR";
    case 0xA3:
      return "GBP";
    case 0xA5:
      return "YEN";
    case 0xA9:
      return "(C)";
    case 0xAE:
      return "(R)";
    case 0x2122:
      return "TM";
    case 0xBC:
      return "1/4";
    case 0xBD:
      return "1/2";
    case 0xBE:
      return "3/4";
    case 0xB9:
      return "1";
    case 0xB2:
      return "2";
    case 0xB3:
      return "3";
    case 0xF7:
      return "/";
    case 0x2044:
      return "/";
    case '[':
    case '{':
      return "(";
    case ']':
    case '}':
      return ")";
    case '`':
      return "'";
    case '_':
      return "-";
    default:
      return "";
  }
}

bool is_space(uint32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == '\v' ||
         cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string show(uint32_t cp) {
  char buf[64];
  if (cp >= 32 && cp < 127)
    std::snprintf(buf, sizeof buf, "'%c' (U+%04X)", static_cast<char>(cp), cp);
  else
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
  return buf;
}

// Characters that show nothing on a terminal, or move its cursor.
bool invisible(uint32_t cp) {
  return cp < 32 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// The sign as written, and its code point, for the report; one that shows
// nothing (or would act on the terminal) by its code point alone.
std::string quoted(const std::string& bytes, uint32_t cp) {
  char buf[64];
  if (invisible(cp)) {
    std::snprintf(
        buf, sizeof buf, "U+%04X (%s)", cp,
        cp < 32 || (cp >= 0x7F && cp <= 0x9F) ? "a control character" : "an invisible character");
    return buf;
  }
  std::snprintf(buf, sizeof buf, " (U+%04X)", cp);
  return "'" + bytes + "'" + buf;
}

// A text of UTF-16 (Windows' "Unicode"): a byte-order mark, or, for text
// in the Latin alphabet, a zero byte in every other place.
const char* utf16_form(const std::string& t) {
  if (t.compare(0, 2, "\xFF\xFE") == 0) return "UTF-16 (little-endian, with a byte-order mark)";
  if (t.compare(0, 2, "\xFE\xFF") == 0) return "UTF-16 (big-endian, with a byte-order mark)";
  size_t zeros[2] = {0, 0};
  const size_t n = t.size() / 2 * 2;
  if (n < 4) return nullptr;
  for (size_t i = 0; i < n; ++i) zeros[i % 2] += t[i] == 0;
  const size_t half = n / 2;
  if (zeros[1] * 10 >= half * 7 && zeros[0] * 10 <= half)
    return "UTF-16 (little-endian) without a byte-order mark";
  if (zeros[0] * 10 >= half * 7 && zeros[1] * 10 <= half)
    return "UTF-16 (big-endian) without a byte-order mark";
  return nullptr;
}

// Problems listed one by one up to here; the rest are counted.
constexpr size_t MAX_LISTED = 20;
constexpr size_t MAX_CHANGES_LISTED = 200;

void note_change(MessageResult& r, size_t& unlisted, const std::string& change) {
  if (r.changes.size() < MAX_CHANGES_LISTED)
    r.changes.push_back(change);
  else
    ++unlisted;
}

std::string where(const Source& s) {
  return "line " + std::to_string(s.line) + ", column " + std::to_string(s.column);
}

// Decodes one UTF-8 sequence at i; false for a malformed one.
bool decode(const std::string& t, size_t& i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned c = b(i);
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (n < 0) return false;
  cp = n == 0 ? c : c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    if (i + k >= t.size() || (b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const uint32_t min_of[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < min_of[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += n + 1;
  return true;
}

}  // namespace

bool make_message(const std::string& utf8, MessageResult& r, bool strict) {
  r = MessageResult{};
  std::string out;             // the maker's text, collapsed and converted
  std::vector<Source> origin;  // where each character of `out` came from
  Source at{1, 1};
  bool pending_space = false;
  size_t i = 0;
  if (const char* form = utf16_form(utf8)) {
    r.problems.push_back(std::string("the text is ") + form +
                         ", not UTF-8: save it as UTF-8 (in most editors "
                         "\"Save as\", encoding UTF-8), then give it again");
    return false;
  }
  size_t unlisted = 0, changes_unlisted = 0;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte-order mark some editors write
  while (i < utf8.size()) {
    uint32_t cp;
    const Source here = at;
    const size_t first = i;
    if (!decode(utf8, i, cp)) {
      if (r.problems.size() < MAX_LISTED)
        r.problems.push_back(where(here) + ": bytes that are not UTF-8 (save the text as UTF-8)");
      else
        ++unlisted;
      ++i;
      ++at.column;
      continue;
    }
    if (cp == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
    if (is_space(cp)) {
      if (cp == '\t') note_change(r, changes_unlisted, where(here) + ": a tab -> a space");
      pending_space = !out.empty();
      continue;
    }
    std::string plain;
    if (cp >= 'a' && cp <= 'z') {
      plain = std::string(1, static_cast<char>(cp - 32));
    } else if (cp >= 32 && cp <= 90) {
      plain = std::string(1, static_cast<char>(cp));
    } else {
      plain = plain_form(cp);
      if (plain.empty() && !strict) plain = near_form(cp);
      if (plain.empty()) {
        if (strict && r.problems.size() >= MAX_LISTED) {
          ++unlisted;
        } else if (strict) {
          r.problems.push_back(where(here) + ": " + show(cp) +
                               " cannot be shown: the font has only space, A-Z, 0-9 and ! \" # $ % "
                               "& ' ( ) * + , - . / "
                               ": ; < = > ? @");
        } else {
          // An opening inverted mark says again what the closing one says.
          const bool inverted = cp == 0xBF || cp == 0xA1;
          note_change(
              r, changes_unlisted,
              where(here) + ": " + quoted(utf8.substr(first, i - first), cp) + " dropped" +
                  (inverted ? " (the closing mark stays)" : " (the font has nothing like it)"));
        }
        continue;
      }
      note_change(r, changes_unlisted,
                  where(here) + ": " + quoted(utf8.substr(first, i - first), cp) + " -> " + plain);
    }
    if (pending_space) {
      out += ' ';
      origin.push_back(here);
      pending_space = false;
    }
    for (char c : plain) {
      out += c;
      origin.push_back(here);
    }
  }
  if (unlisted > 0)
    r.problems.push_back("and " + std::to_string(unlisted) + " more places like these");
  if (r.problems.empty() && out.empty())
    r.problems.push_back("the text is empty: write the words the scroller should carry");
  const int room = MESSAGE_LENGTH - LEAD_SPACES;
  if (r.problems.empty() && static_cast<int>(out.size()) > room) {
    // The word in which the last character that fits lies.
    size_t start = static_cast<size_t>(room) - 1;
    while (start > 0 && out[start - 1] != ' ') --start;
    size_t end = out.find(' ', start);
    const std::string word =
        out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    r.problems.push_back("the text is " + std::to_string(out.size() - room) +
                         " characters too long: the message holds " + std::to_string(room) +
                         " after its 20 leading spaces, and ends within the word \"" + word +
                         "\" (" + where(origin[static_cast<size_t>(room) - 1]) +
                         "); shorten the text from there on");
  }
  r.changes_unlisted = changes_unlisted;
  if (!r.problems.empty()) return false;
  r.used = static_cast<int>(out.size());
  r.text = std::string(LEAD_SPACES, ' ') + out;
  r.text.resize(MESSAGE_LENGTH, ' ');
  return true;
}
