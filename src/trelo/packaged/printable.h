// Whether a character prints as itself in messages.
#pragma once

namespace trelo::packaged {

// True for the printable ASCII characters (U+0020 to U+007E) and, from U+00A0
// up, for letters, marks, numbers, punctuation and symbols. Spaces other than
// U+0020, control and format characters (no-break space, soft hyphen,
// zero-width space ...), surrogates, private use and unassigned code points
// are not printable.
bool IsPrint(char32_t c);

}  // namespace trelo::packaged
