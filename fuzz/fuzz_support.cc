#include "fuzz_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "cli/console.h"
#include "platform/text.h"

namespace pinloom {

void fuzz_fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    // Long details (a whole SVG) are cut; the crashing input is saved anyway.
    std::size_t shown = detail.size() < 4000 ? detail.size() : 4000;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(shown), detail.data());
  }
  std::abort();
}

void check_utf8(std::string_view text, std::string_view where) {
  if (!is_valid_utf8(text)) fuzz_fail("invalid UTF-8 in " + std::string(where), text);
}

void quiet_console() { set_json_only(true); }

static void check_finite_at(const nlohmann::json& value, const std::string& pointer, std::string_view where) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    fuzz_fail("non-finite number in " + std::string(where) + " at " + pointer);
  }
  if (value.is_object()) {
    for (const auto& item : value.items()) check_finite_at(item.value(), pointer + "/" + item.key(), where);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) check_finite_at(value[i], pointer + "/" + std::to_string(i), where);
  }
}

void check_finite_numbers(const nlohmann::json& value, std::string_view where) {
  check_finite_at(value, "", where);
}

// A whole attribute value that is one finite decimal number.
static bool is_finite_number(const char* text) {
  if (*text == '\0') return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(v) && std::strpbrk(text, "nNiI") == nullptr;
}

static void check_element(xmlNode* node, std::string_view svg) {
  static const char* const k_numeric[] = {"x", "y", "width", "height", "cx", "cy", "r", "rx"};
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
      const char* name = reinterpret_cast<const char*>(attr->name);
      xmlChar* raw = xmlNodeListGetString(node->doc, attr->children, 1);
      std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
      xmlFree(raw);
      for (const char* numeric : k_numeric) {
        if (std::strcmp(name, numeric) == 0 && !is_finite_number(value.c_str())) {
          fuzz_fail("SVG attribute " + std::string(name) + "=\"" + value + "\" is not a finite number", svg);
        }
      }
      if (std::strcmp(name, "viewBox") == 0) {
        std::size_t start = 0;
        int parts = 0;
        while (start < value.size()) {
          std::size_t end = value.find(' ', start);
          if (end == std::string::npos) end = value.size();
          if (!is_finite_number(value.substr(start, end - start).c_str())) fuzz_fail("SVG viewBox", svg);
          ++parts;
          start = end + 1;
        }
        if (parts != 4) fuzz_fail("SVG viewBox needs four numbers", svg);
      }
    }
    check_element(node->children, svg);
  }
}

void check_svg(std::string_view svg) {
  check_utf8(svg, "SVG");
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "drawing.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) fuzz_fail("SVG is not well-formed XML", svg);
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0) {
    xmlFreeDoc(doc);
    fuzz_fail("SVG root element is not <svg>", svg);
  }
  check_element(root, svg);
  xmlFreeDoc(doc);
}

}  // namespace pinloom
