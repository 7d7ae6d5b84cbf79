// The info.json reader on arbitrary bytes, with the two pure helpers that
// read what it yields and what pdfinfo prints.

#include "extract/chip_context.h"
#include "fuzz_support.h"
#include "platform/text.h"

using namespace pinloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  auto info = parse_info_json(text);
  if (info) {
    for (const auto* field : {&info->mpn, &info->manufacturer, &info->package, &info->description,
                              &info->family, &info->datasheet_url, &info->datasheet_source, &info->fetched_at}) {
      if (*field) check_utf8(**field, "info.json member");
    }
    if (info->datasheet_source) {
      auto tier = classify_source_tier(*info->datasheet_source);
      FUZZ_CHECK(!tier || !tier->empty(), *info->datasheet_source);
    }
    // The part number names output files; none may leave the output directory.
    if (info->mpn) {
      const std::string safe = file_name_safe(*info->mpn);
      FUZZ_CHECK(safe.find('/') == std::string::npos && safe.find('\0') == std::string::npos, safe);
    }
  } else {
    FUZZ_CHECK(!info.error().message.empty(), text);
  }
  (void)classify_source_tier(text);
  (void)parse_pdfinfo_pages(utf8_lossy(text));
  return 0;
}
