#pragma once

#include <string>

namespace pinloom {

// A minimal but well-formed PDF with `pages` empty pages (correct xref table),
// enough for pdfinfo to report "Pages: N".
std::string make_pdf(int pages);

}  // namespace pinloom
