// Texts of the language file and the source as they enter an HTML page or a Graphviz graph.
// Every such text goes through one of these: markup characters become entities, bytes that
// are not UTF-8 and control characters become visible \xNN escapes, so that any file shows as
// text and the output stays valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

// Appends `n` bytes of `text` escaped for HTML text and attribute values (quotes included).
// Line ends and tabs are kept when `keepLines` is set (for <pre>), escaped otherwise.
void HtmlAppend(std::string& out, const char* text, size_t n, bool keepLines = false);
void HtmlAppend(std::string& out, const std::string& text);
// Appends the NUL-terminated `text` escaped for HTML.
void HtmlAppendZ(std::string& out, const char* text);

// Appends `text` escaped for a Graphviz label: backslashes doubled (so that no label escape
// such as \N applies), '&' as an entity, line ends as \n, control characters and non-UTF-8
// bytes as \xNN. With `quoted` (a quoted string of the Graphviz language) quotes are escaped
// too; without it the text is for a label set through the library.
void DotAppend(std::string& out, const char* text, size_t n, bool quoted = true);
void DotAppendZ(std::string& out, const char* text, bool quoted = true);

// Characters (code points) of a UTF-8 text, counting each invalid byte as one: for widths.
size_t TextColumns(const char* text, size_t n);
