#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "extract/footprint_pass.h"

namespace pinloom {

// A footprint pass with just the members the geometry reads.
inline FootprintPass make_footprint(std::string package_name, std::uint32_t pad_count, double bx, double by,
                                    nlohmann::json lead = nullptr,
                                    nlohmann::json descriptions = nlohmann::json::object(),
                                    nlohmann::json pin_map = nlohmann::json::object()) {
  FootprintPass fp;
  fp.package_name = std::move(package_name);
  fp.padCount = pad_count;
  fp.bodyDimensions.x = bx;
  fp.bodyDimensions.y = by;
  fp.bodyDimensions.source_page = 1;
  fp.leadDimensions = std::move(lead);
  fp.padDescriptions = std::move(descriptions);
  fp.symbolPinMap = std::move(pin_map);
  return fp;
}

// `keys` as a padDescriptions object, each described by its own key.
inline nlohmann::json descriptions_of(std::initializer_list<const char*> keys) {
  nlohmann::json object = nlohmann::json::object();
  for (const char* key : keys) object[key] = std::string("pad ") + key;
  return object;
}

}  // namespace pinloom
