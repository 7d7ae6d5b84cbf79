#pragma once

#include "platform/error.h"

namespace pinloom {

// Whether a library's symbols serve the libraries opened after it.
enum class SymbolScope {
  local,   // only through `SharedLibrary::bind`
  global,  // also to later libraries, as a linked library's would
};

// A shared library opened on first use instead of at program start, for the
// large C libraries (libcurl, libcrypto, ICU) that most runs never need.
// Never closed: it stays until the process ends, as if linked, and its
// functions are bound on first call, as for linked libraries.
class SharedLibrary {
 public:
  // Open `soname`; `name` ("libcurl") heads the error: "loading libcurl:
  // " followed by the loader's reason.
  static Result<SharedLibrary> open(const char* soname, const char* name, SymbolScope scope);

  // Point `slot` at the entry point `symbol`; false when the library lacks it.
  template <typename Fn>
  bool bind(const char* symbol, Fn& slot) const {
    slot = reinterpret_cast<Fn>(find(symbol));
    return slot != nullptr;
  }

  // The error for a library that lacks an entry point `bind` asked for:
  // "loading libcurl: libcurl.so.4 lacks an entry point".
  Failure lacks_entry_point() const;

 private:
  SharedLibrary(void* handle, const char* soname, const char* name)
      : m_handle(handle), m_soname(soname), m_name(name) {}
  void* find(const char* symbol) const;

  void* m_handle;
  const char* m_soname;
  const char* m_name;
};

}  // namespace pinloom
