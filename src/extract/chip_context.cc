#include "extract/chip_context.h"

#include <array>
#include <cstdio>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/sha256.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace pinloom {

std::string file_name_safe(std::string_view part) {
  std::string out(part);
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  return out;
}

std::filesystem::path ChipContext::output_file(std::string_view suffix) const {
  return out_dir / (file_name_safe(mpn) + std::string(suffix));
}

std::filesystem::path ChipContext::symbol_json_path() const {
  return output_file("-symbol.extracted.json");
}

std::filesystem::path ChipContext::footprint_json_path() const {
  return output_file("-footprint.extracted.json");
}

std::filesystem::path ChipContext::provenance_json_path() const {
  return output_file("-extraction.provenance.json");
}

std::filesystem::path ChipContext::authoritative_svg_path() const {
  return output_file("-footprint.authoritative.svg");
}

std::filesystem::path ChipContext::result_json_path() const {
  return output_file("-extraction.result.json");
}

Result<InfoJson> parse_info_json(std::string_view text) {
  // Only the top-level members are ours; the fetcher's nested entries (its
  // document list and the like) are free-form.
  auto parsed = parse_json_strict(text);
  if (!parsed) return fail(parsed.error());
  const nlohmann::json& value = *parsed;
  if (auto is_object = expect_object(value, "info.json"); !is_object) return fail(is_object.error());

  InfoJson info;
  const std::pair<const char*, std::optional<std::string>*> members[] = {
      {"mpn", &info.mpn},
      {"manufacturer", &info.manufacturer},
      {"package", &info.package},
      {"description", &info.description},
      {"family", &info.family},
      {"datasheet_url", &info.datasheet_url},
      {"datasheet_source", &info.datasheet_source},
      {"fetched_at", &info.fetched_at},
  };
  for (const auto& [key, field] : members) {
    auto member = read_optional_string(value, key);
    if (!member) return fail(member.error());
    *field = std::move(*member);
  }
  return info;
}

// Read "info.json" when the chip directory has one; no file means no metadata.
static Result<InfoJson> load_info_json(const std::filesystem::path& chip_dir) {
  const auto path = chip_dir / "info.json";
  if (!path_exists(path)) return InfoJson{};
  return read_utf8_file(path, parse_info_json, {"reading info.json", "parsing info.json"});
}

// The last path component as UTF-8 text, or nothing for "/" and non-UTF-8 names.
static std::optional<std::string> utf8_base_name(const std::filesystem::path& canonical) {
  const std::string name = canonical.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

static std::optional<std::uint32_t> pdfinfo_page_count(const std::filesystem::path& pdf) {
  std::string arg = pdf.native();
  // A relative path starting with "-" would be read as an option.
  if (!arg.empty() && arg.front() == '-') arg = "./" + arg;
  auto run = run_capture({"pdfinfo", arg});
  if (!run || !run->exited_ok()) return std::nullopt;
  return parse_pdfinfo_pages(utf8_lossy(run->out));
}

std::optional<std::uint32_t> parse_pdfinfo_pages(std::string_view stdout_text) {
  constexpr std::string_view k_prefix = "Pages:";
  while (!stdout_text.empty()) {
    const auto end = stdout_text.find('\n');
    std::string_view line = stdout_text.substr(0, end);
    stdout_text = end == std::string_view::npos ? std::string_view{} : stdout_text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // pdfinfo aligns its values with spaces, so trim after "Pages:".
    if (line.substr(0, k_prefix.size()) == k_prefix) return parse_u32(trim(line.substr(k_prefix.size())));
  }
  return std::nullopt;
}

std::optional<std::string> classify_source_tier(std::string_view datasheet_source) {
  // Makers' own sites; tested before the distributor words because a
  // distributor link often embeds the maker's URL.
  static constexpr std::array<std::string_view, 16> k_manufacturer_domains = {
      "ti.com",      "ti.com/lit",      "st.com",    "nxp.com",     "espressif.com", "raspberrypi.com",
      "diodes.com",  "renesas.com",     "infineon.com", "rohm.com", "onsemi.com",    "microchip.com",
      "analog.com",  "vishay.com",      "skyworksinc.com", "silabs.com",
  };
  struct Rule {
    std::array<std::string_view, 2> words;
    const char* tier;
  };
  static constexpr Rule k_rules[] = {
      {{"manufacturer_direct", ""}, "mfr"},
      {{"snapeda", "snapmagic"}, "snapmagic"},
      {{"mouser", ""}, "mouser"},
      {{"digikey", ""}, "digikey"},
      {{"arrow", ""}, "arrow"},
      {{"componentsearchengine", "ultralibrarian"}, "cse"},
      {{"lcsc", ""}, "lcsc"},
  };

  const std::string lower = to_lower(datasheet_source);
  const auto contains = [&lower](std::string_view word) {
    return !word.empty() && lower.find(word) != std::string::npos;
  };
  for (std::string_view domain : k_manufacturer_domains) {
    if (contains(domain)) return "mfr";
  }
  for (const Rule& rule : k_rules) {
    for (std::string_view word : rule.words) {
      if (contains(word)) return rule.tier;
    }
  }
  return std::nullopt;
}

std::string format_utc_timestamp(long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long days = seconds / 86400;
  const long long rest = seconds % 86400;

  // Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
  // civil_from_days), valid over the whole range of `long long` days.
  const long long z = days + 719468;
  const long long era = z / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day,
                rest / 3600, rest % 3600 / 60, rest % 60);
  return buffer;
}

Result<ChipContext> describe_chip(const std::filesystem::path& chip_dir, const ChipContextOptions& options,
                                  std::time_t now) {
  auto canonical = canonicalize(chip_dir);
  if (!canonical) return fail(canonical.error(), "chip dir not found: " + path_display(chip_dir));

  const auto base_name = utf8_base_name(*canonical);
  if (!base_name) return fail("chip dir has no basename");

  auto info = load_info_json(*canonical);
  if (!info) return fail(info.error());

  ChipContext ctx;
  ctx.chip_dir = *canonical;
  if (options.mpn) {
    ctx.mpn = *options.mpn;
  } else if (info->mpn) {
    ctx.mpn = *info->mpn;
  } else {
    ctx.mpn = *base_name;
  }

  // The default datasheet is named after the folder, whatever the part number.
  ctx.pdf = options.pdf ? *options.pdf : ctx.chip_dir / (*base_name + ".pdf");
  if (!path_exists(ctx.pdf)) {
    return fail("datasheet PDF not found at " + path_display(ctx.pdf) + " \u2014 pass --pdf to override");
  }

  ctx.manufacturer = options.manufacturer ? options.manufacturer : info->manufacturer;
  ctx.package = info->package;
  ctx.description = info->description;
  ctx.family = info->family;
  ctx.datasheet_source = info->datasheet_source;
  ctx.fetched_at = info->fetched_at;
  ctx.datasheet_url = options.datasheet_url ? options.datasheet_url : info->datasheet_url;
  if (options.source_tier) {
    ctx.source_tier = options.source_tier;
  } else if (ctx.datasheet_source) {
    ctx.source_tier = classify_source_tier(*ctx.datasheet_source);
  }
  ctx.out_dir = options.out_dir ? *options.out_dir : ctx.chip_dir;
  ctx.started_at = format_utc_timestamp(static_cast<long long>(now));
  return ctx;
}

Result<DatasheetFacts> read_datasheet(const std::filesystem::path& pdf) {
  // A FIFO would block the reader and a device may never end. (A directory
  // fails to read like any unreadable file.)
  struct stat st {};
  if (::stat(pdf.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return fail("datasheet " + path_display(pdf) + " is not a regular file");
  }
  DatasheetFacts facts;
  // Hashed as it is read: nothing else needs the bytes, and a scanned
  // datasheet of tens of megabytes costs far less to stream than to hold.
  auto digest = sha256_file_hex(pdf);
  if (!digest) return fail(digest.error(), "reading " + path_display(pdf));
  facts.sha256 = std::move(*digest);
  auto head = read_file_head(pdf, 5);
  facts.starts_as_pdf = head && *head == "%PDF-";
  facts.pages = pdfinfo_page_count(pdf);
  return facts;
}

Result<ChipContext> build_chip_context(const std::filesystem::path& chip_dir,
                                       const ChipContextOptions& options, std::time_t now) {
  auto ctx = describe_chip(chip_dir, options, now);
  if (!ctx) return fail(ctx.error());
  auto facts = read_datasheet(ctx->pdf);
  if (!facts) return fail(facts.error());
  ctx->pdf_sha256 = std::move(facts->sha256);
  ctx->pages = facts->pages;
  return ctx;
}

}  // namespace pinloom
