// The whole footprint path on an arbitrary footprint answer, as extract runs
// it: recovery, the record, family, raw and classified pads, lead
// annotations, the 3D parameters, the footprint and provenance files and the
// SVG drawing, which must be well-formed XML with finite geometry.

#include "emit/documents.h"
#include "extract/footprint_pass.h"
#include "extract/recover_json.h"
#include "fpsvg/drawings.h"
#include "fpsvg/geometry.h"
#include "fuzz_context.h"
#include "fuzz_support.h"
#include "normalize/baseline_lookup.h"
#include "platform/json_io.h"
#include "platform/text.h"

using namespace pinloom;

// A lookup that matched the first candidate of the package, as a library
// service knowing it would report.
static BaselineLookup matched_lookup(const FootprintPass& fp, const ChipContext& ctx) {
  BaselineLookup lookup;
  lookup.input = fp.package_name;
  auto candidates = package_candidates(fp.package_name, ctx.package);
  if (candidates.empty()) return lookup;
  lookup.attempts.push_back(LookupAttempt{candidates[0].library, candidates[0].footprint, "200"});
  lookup.matched = BaselineMatch{candidates[0].library, candidates[0].footprint, "padvault-stdlib"};
  return lookup;
}

static void check_document(const nlohmann::json& doc, std::string_view what) {
  check_finite_numbers(doc, what);
  const std::string text = to_pretty_json(doc);
  check_utf8(text, what);
  FUZZ_CHECK(parse_json(text).has_value(), text);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto answer = recover_json(utf8_lossy(as_text(data, size)));
  if (!answer) return 0;
  static const ChipContext ctx = fuzz_context();
  static const SymbolPass symbol = fuzz_symbol();
  (void)validate_footprint_answer(*answer, symbol.pins);
  auto read = read_footprint_pass(*answer);
  if (!read) return 0;
  const FootprintPass& fp = *read;

  const PackageFamily family = classify_package_family(fp.package_name);
  FUZZ_CHECK(static_cast<int>(family) >= 0 && static_cast<int>(family) <= 9, fp.package_name);

  const std::vector<RawPad> raw = generate_raw_pads(fp);
  const std::size_t described = fp.padDescriptions.is_object() ? fp.padDescriptions.size() : 0;
  FUZZ_CHECK(raw.size() <= std::max<std::size_t>(k_max_counted_pads + 1, described), fp.package_name);
  const std::vector<Pad> pads = synthesize_pads(fp);
  FUZZ_CHECK(pads.size() == raw.size(), fp.package_name);
  const std::vector<LeadAnnotation> leads = annotate_leads(fp);
  FUZZ_CHECK(leads.size() == raw.size(), fp.package_name);

  check_document(chip_3d_object(chip_3d_record(fp)), "chip_3d");
  const std::optional<FootprintPass> with_fp = fp;
  const std::optional<BaselineLookup> lookup = matched_lookup(fp, ctx);
  for (const auto& l : {std::optional<BaselineLookup>{}, lookup}) {
    check_document(build_footprint_object(ctx, symbol, fp, l), "footprint file");
    auto provenance = build_provenance_object(ctx, symbol, with_fp, l, "claude-opus-4-7");
    FUZZ_CHECK(provenance.has_value(), fp.package_name);
    check_document(*provenance, "provenance file");
    check_utf8(summary_line(ctx, symbol, with_fp, l), "summary line");
  }

  check_svg(render_footprint_svg(ctx.mpn, fp));
  return 0;
}
