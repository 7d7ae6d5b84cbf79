#pragma once

// Reading helpers shared by the two pass records, on top of the record
// readers of platform/json_io.h and with the same error wording.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

// Store a successful `read` in `field`; keep the first failure in
// `first_error` and ignore everything after it. Lets a record reader list its
// members in declared order and check once at the end.
template <typename T, typename U>
void take(Result<T>&& read, U& field, std::optional<Error>& first_error) {
  if (first_error) return;
  if (!read) {
    first_error = std::move(read).error();
    return;
  }
  field = std::move(*read);
}

// The elements of the required array member `key` of `obj`.
Result<std::vector<nlohmann::json>> read_array(const nlohmann::json& obj, std::string_view key);

// The elements of the array member `key`, or none when it is missing. A null
// is a type error like any other non-array.
Result<std::vector<nlohmann::json>> read_array_or_empty(const nlohmann::json& obj, std::string_view key);

// The object member `key`, or an empty object when it is missing.
Result<nlohmann::json> read_object_or_empty(const nlohmann::json& obj, std::string_view key);

}  // namespace pinloom
