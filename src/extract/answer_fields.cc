#include "extract/answer_fields.h"

#include "platform/json_io.h"

#include <string>

namespace pinloom {

static Failure type_error(std::string_view key, std::string_view expected, const nlohmann::json& found) {
  return fail("invalid type for `" + std::string(key) + "`: expected " + std::string(expected) +
              ", found " + json_type_text(found));
}

// The member `key` of the object `obj`, or null when it is missing.
static const nlohmann::json* find_member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

Result<std::vector<nlohmann::json>> read_array(const nlohmann::json& obj, std::string_view key) {
  const nlohmann::json* member = find_member(obj, key);
  if (member == nullptr) return fail("missing field `" + std::string(key) + "`");
  if (!member->is_array()) return type_error(key, "an array", *member);
  return std::vector<nlohmann::json>(member->begin(), member->end());
}

Result<std::vector<nlohmann::json>> read_array_or_empty(const nlohmann::json& obj, std::string_view key) {
  if (find_member(obj, key) == nullptr) return std::vector<nlohmann::json>{};
  return read_array(obj, key);
}

Result<nlohmann::json> read_object_or_empty(const nlohmann::json& obj, std::string_view key) {
  const nlohmann::json* member = find_member(obj, key);
  if (member == nullptr) return nlohmann::json::object();
  if (!member->is_object()) return type_error(key, "an object", *member);
  return *member;
}

}  // namespace pinloom
