#include "normalize/library_service.h"

#include <chrono>
#include <utility>

#include "normalize/baseline_lookup.h"

namespace pinloom {

// A drawing is one request, made after the lookup; a service that stops
// answering must not hold the run longer than this.
static constexpr std::chrono::seconds k_drawing_timeout{10};

// Anything shorter is an error page or an empty reply, not a drawing.
static constexpr std::size_t k_min_library_svg_bytes = 100;

const std::string& padvault_base_url() {
  static const std::string url = PINLOOM_PADVAULT_URL;
  return url;
}

std::string footprint_svg_url(const std::string& base_url, std::string_view library, std::string_view footprint) {
  // The names go into the path as they are: a lookup builds them from fixed
  // text, digits and dots, and a name read back from a footprint file can
  // only change which path of the same service is asked.
  return base_url + "/fp/export/svg/" + std::string(library) + "/" + std::string(footprint);
}

std::string service_health_url(const std::string& base_url) { return base_url + "/health"; }

Result<HttpResponse> get_drawing(const std::string& url) {
  return http_get(url, k_drawing_timeout, HttpBody::read);
}

LibraryDrawingFetch library_drawing_fetch(const std::string& base_url, const std::optional<BaselineMatch>& match,
                                          HttpGetFn get) {
  if (!match) return nullptr;
  return [url = footprint_svg_url(base_url, match->library, match->footprint),
          get = std::move(get)]() -> std::optional<std::string> {
    auto response = get(url);
    if (!response || response->status != 200 || response->body.size() < k_min_library_svg_bytes) return std::nullopt;
    return std::move(response->body);
  };
}

}  // namespace pinloom
