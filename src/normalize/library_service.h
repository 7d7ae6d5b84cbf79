#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/http.h"

namespace pinloom {

struct BaselineMatch;

// The padvault origin compiled into this build.
const std::string& padvault_base_url();

// The service's address of its drawing of `footprint` in `library`; a lookup
// probes the same address to learn whether the footprint exists.
std::string footprint_svg_url(const std::string& base_url, std::string_view library, std::string_view footprint);

// The service's health address.
std::string service_health_url(const std::string& base_url);

// One GET: what the service answered, or why it could not be asked.
using HttpGetFn = std::function<Result<HttpResponse>(const std::string& url)>;

// The GET used in production for a drawing: body read up to the size cap,
// within k_drawing_timeout.
Result<HttpResponse> get_drawing(const std::string& url);

// What fetches the library's drawing of a matched footprint: its SVG text,
// or nothing when the service gave nothing worth keeping.
using LibraryDrawingFetch = std::function<std::optional<std::string>()>;

// The fetch of the drawing of `match` from the service at `base_url` through
// `get`; empty without a match, so nothing is asked. Only a whole 200 answer
// long enough to be a drawing counts; every other outcome gives nothing.
LibraryDrawingFetch library_drawing_fetch(const std::string& base_url, const std::optional<BaselineMatch>& match,
                                          HttpGetFn get = get_drawing);

}  // namespace pinloom
