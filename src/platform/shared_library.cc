#include "platform/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace pinloom {

Result<SharedLibrary> SharedLibrary::open(const char* soname, const char* name, SymbolScope scope) {
  const int visibility = scope == SymbolScope::global ? RTLD_GLOBAL : RTLD_LOCAL;
  void* handle = ::dlopen(soname, RTLD_LAZY | visibility);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail("loading " + std::string(name) + ": " + std::string(why != nullptr ? why : soname));
  }
  return SharedLibrary(handle, soname, name);
}

Failure SharedLibrary::lacks_entry_point() const {
  return fail("loading " + std::string(m_name) + ": " + std::string(m_soname) + " lacks an entry point");
}

void* SharedLibrary::find(const char* symbol) const { return ::dlsym(m_handle, symbol); }

}  // namespace pinloom
