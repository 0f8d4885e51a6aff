/*
 * Escapes raw bytes for HTML and for Graphviz labels, and measures how wide such text will be. The
 * escaping functions scan from left to right and ask Utf8Length about bytes from 0x80 up: a valid
 * sequence is copied whole, while a byte that starts none is escaped alone. TextColumns applies
 * the same test, so its count has to change along with the escapes.
 */
#include "report/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at text[0..n), 0 when the byte there does not start one.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
size_t Utf8Length(const unsigned char* s, size_t n) {
  // Reads the first byte unconditionally, so n must be at least 1.
  unsigned char c = s[0];
  size_t len;
  unsigned min;
  unsigned cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // The continuation bytes alone do not settle validity: E0 80 AF decodes to 0x2F, below the
  // minimum 0x800 for three bytes, and ED A0 80 to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void AppendHexByte(std::string& out, unsigned char c) {
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
  out += buf;
}

}  // namespace

void HtmlAppend(std::string& out, const char* text, size_t n, bool keepLines) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\n':
      case '\t':
      case '\r':
        if (keepLines) {
          out += static_cast<char>(c);
        } else {
          AppendHexByte(out, c);
        }
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendHexByte(out, c);
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          size_t len = Utf8Length(s + i, n - i);
          if (len == 0) {
            // Only this byte is consumed, so a valid character right after it survives: C3 41
            // becomes \xC3 followed by A.
            AppendHexByte(out, c);
          } else {
            out.append(text + i, len);
            i += len;
            // Skips the increment at the end of the loop, as i already stands behind the sequence.
            continue;
          }
        }
    }
    ++i;
  }
}

void HtmlAppend(std::string& out, const std::string& text) {
  HtmlAppend(out, text.data(), text.size());
}

void HtmlAppendZ(std::string& out, const char* text) {
  HtmlAppend(out, text, strlen(text));
}

void DotAppend(std::string& out, const char* text, size_t n, bool quoted) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : Utf8Length(s + i, n - i);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"' && quoted) {
      out += "\\\"";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F || len == 0) {
      // Graphviz reads a doubled backslash as one, so AppendHexByte's own backslash needs this
      // second one before it. Tabs and carriage returns come here too; only a line end has its own
      // case.
      out += '\\';  // the label shows \xNN
      AppendHexByte(out, c);
    } else {
      out.append(text + i, len);
      i += len;
      continue;
    }
    ++i;
  }
}

void DotAppendZ(std::string& out, const char* text, bool quoted) {
  DotAppend(out, text, strlen(text), quoted);
}

size_t TextColumns(const char* text, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t columns = 0;
  for (size_t i = 0; i < n;) {
    // Matches HtmlAppend without keepLines, where line ends and tabs are escaped too: the letter a
    // and a line end count 1 + 4 = 5. Markup characters count as one, since their entities show as
    // one character.
    size_t len = s[i] < 0x20 || s[i] == 0x7F ? 0 : Utf8Length(s + i, n - i);
    columns += len == 0 ? 4 : 1;  // a byte shown as \xNN takes four
    i += len == 0 ? 1 : len;
  }
  return columns;
}
