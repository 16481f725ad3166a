// Typed text as the keys the program knows: the printable codes 32..126 as they are, a letter
// with a diacritic as its plain letter (Á, ä, č, Ł, ø, Đ... as A, a, c, L, o, D), and anything
// else as no key. One table for every host, so that a name comes out the same whoever types it.
#pragma once

// The plain character of a Unicode code point, or 0 when it has none.
char plain_letter(char32_t code_point);

// The next code point of UTF-8 text, *text moved past it; U+FFFD for malformed bytes (which
// are passed over one at a time). The text ends with a zero byte, which is never read past.
char32_t next_code_point(const char** text);
