#include "platform/json_io.h"

#include "platform/text.h"

#include <limits>
#include <set>
#include <vector>

namespace pinloom {

namespace {
// One object or array being parsed.
struct OpenContainer {
  std::string path;  // "" for the document, then "outputs", "hints[]", "pins[].x"
  bool is_array = false;
  bool check_keys = false;  // a record of ours: a repeated key is an error
  std::set<std::string> keys;
  std::string last_key;
};

struct ParseWatch {
  bool reject_duplicates = false;
  std::initializer_list<std::string_view> record_paths;
  std::vector<OpenContainer> open;
  std::optional<std::string> duplicate;
  bool too_deep = false;
};
}  // namespace

// The path of a container opening inside `parent`, in the notation of
// parse_json_strict's `record_paths`.
static std::string child_path(const OpenContainer& parent) {
  if (parent.is_array) return parent.path + "[]";
  return parent.path.empty() ? parent.last_key : parent.path + "." + parent.last_key;
}

static void open_container(ParseWatch& watch, bool is_array) {
  OpenContainer container;
  if (!watch.open.empty()) container.path = child_path(watch.open.back());
  container.is_array = is_array;
  if (watch.reject_duplicates && !is_array) {
    container.check_keys = container.path.empty();
    for (std::string_view record : watch.record_paths) {
      if (container.path == record) container.check_keys = true;
    }
  }
  watch.open.push_back(std::move(container));
}

static Result<nlohmann::json> parse_with_watch(std::string_view text, ParseWatch& watch) {
  using Event = nlohmann::json::parse_event_t;
  auto callback = [&watch](int depth, Event event, nlohmann::json& parsed) -> bool {
    // Past the depth limit the parse fails anyway; stop tracking containers.
    if (watch.too_deep) return false;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (depth >= k_max_json_depth) {
          watch.too_deep = true;
          return false;
        }
        open_container(watch, event == Event::array_start);
        return true;
      case Event::object_end:
      case Event::array_end:
        if (!watch.open.empty()) watch.open.pop_back();
        return true;
      case Event::key:
        if (!watch.open.empty() && parsed.is_string()) {
          OpenContainer& object = watch.open.back();
          object.last_key = parsed.get_ref<const std::string&>();
          if (object.check_keys && !object.keys.insert(object.last_key).second && !watch.duplicate) {
            watch.duplicate = object.last_key;
          }
        }
        return true;
      default:
        return true;
    }
  };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end(), callback, true, false);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (watch.too_deep) return fail("JSON nested deeper than " + std::to_string(k_max_json_depth) + " levels");
  if (watch.duplicate) return fail("duplicate field `" + *watch.duplicate + "`");
  return value;
}

Result<nlohmann::json> parse_json(std::string_view text) {
  ParseWatch watch;
  return parse_with_watch(text, watch);
}

Result<nlohmann::json> parse_json_strict(std::string_view text,
                                         std::initializer_list<std::string_view> record_paths) {
  ParseWatch watch;
  watch.reject_duplicates = true;
  watch.record_paths = record_paths;
  return parse_with_watch(text, watch);
}

Result<nlohmann::ordered_json> parse_json_ordered(std::string_view text) {
  // The checked parse first: it bounds the depth and words the errors.
  if (auto checked = parse_json(text); !checked) return fail(checked.error());
  auto ordered = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (ordered.is_discarded()) return fail("JSON text could not be parsed");
  return ordered;
}

std::string json_type_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a float";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}

Failure invalid_type(std::string_view key, std::string_view expected, const nlohmann::json& found) {
  return fail("invalid type for `" + std::string(key) + "`: expected " + std::string(expected) +
              ", found " + json_type_text(found));
}

Failure missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }

const nlohmann::json* find_member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

Result<void> expect_object(const nlohmann::json& value, std::string_view what) {
  if (!value.is_object())
    return fail("invalid type for " + std::string(what) + ": expected an object, found " + json_type_text(value));
  return {};
}

Result<std::string> read_string(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  if (!v->is_string()) return invalid_type(key, "a string", *v);
  return v->get<std::string>();
}

Result<std::string> read_string_or(const nlohmann::json& obj, std::string_view key, std::string fallback) {
  const auto* v = find_member(obj, key);
  if (!v) return fallback;
  if (!v->is_string()) return invalid_type(key, "a string", *v);
  return v->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return invalid_type(key, "a string or null", *v);
  return std::optional<std::string>(v->get<std::string>());
}

static Result<std::uint32_t> as_u32(const nlohmann::json& v, std::string_view key) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    return fail("invalid value for `" + std::string(key) + "`: " + std::to_string(n) +
                " does not fit in 32 bits");
  }
  if (v.is_number_integer())
    return fail("invalid value for `" + std::string(key) + "`: expected a non-negative integer, found " +
                std::to_string(v.get<std::int64_t>()));
  return invalid_type(key, "a non-negative integer", v);
}

Result<std::uint32_t> read_u32(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  return as_u32(*v, key);
}

Result<std::uint32_t> read_u32_or(const nlohmann::json& obj, std::string_view key, std::uint32_t fallback) {
  const auto* v = find_member(obj, key);
  if (!v) return fallback;
  return as_u32(*v, key);
}

Result<std::int32_t> read_i32(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(n);
  } else if (v->is_number_integer()) {
    auto n = v->get<std::int64_t>();
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(n);
  } else {
    return invalid_type(key, "a 32-bit integer", *v);
  }
  return fail("invalid value for `" + std::string(key) + "`: does not fit in 32 bits");
}

Result<double> read_f64(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  if (!v->is_number()) return invalid_type(key, "a number", *v);
  return v->get<double>();
}

Result<std::optional<double>> read_optional_f64(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v || v->is_null()) return std::optional<double>();
  if (!v->is_number()) return invalid_type(key, "a number or null", *v);
  return std::optional<double>(v->get<double>());
}

Result<bool> read_bool_or(const nlohmann::json& obj, std::string_view key, bool fallback) {
  const auto* v = find_member(obj, key);
  if (!v) return fallback;
  if (!v->is_boolean()) return invalid_type(key, "a boolean", *v);
  return v->get<bool>();
}

Result<std::vector<nlohmann::json>> read_array(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  if (!v->is_array()) return invalid_type(key, "an array", *v);
  return std::vector<nlohmann::json>(v->begin(), v->end());
}

Result<std::vector<nlohmann::json>> read_array_or_empty(const nlohmann::json& obj, std::string_view key) {
  if (!find_member(obj, key)) return std::vector<nlohmann::json>{};
  return read_array(obj, key);
}

Result<std::vector<std::string>> read_string_array(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return missing_field(key);
  if (!v->is_array()) return invalid_type(key, "an array", *v);
  std::vector<std::string> strings;
  for (const nlohmann::json& element : *v) {
    if (!element.is_string()) return invalid_type(key, "a string", element);
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

Result<nlohmann::json> read_object_or_empty(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v) return nlohmann::json::object();
  if (!v->is_object()) return invalid_type(key, "an object", *v);
  return *v;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t limit) {
  auto text = read_file(path, limit);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("file is not valid UTF-8");
  return text;
}

bool is_json_integer_at_least(const nlohmann::json& value, std::int64_t minimum) {
  if (value.is_number_unsigned()) {
    if (minimum < 0) return true;
    return value.get<std::uint64_t>() >= static_cast<std::uint64_t>(minimum);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>() >= minimum;
  return false;
}

std::optional<double> number_member(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> string_member(const nlohmann::json& obj, std::string_view key) {
  const auto* v = find_member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace pinloom
