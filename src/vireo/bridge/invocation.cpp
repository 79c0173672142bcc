/*
 * Holds a call's payload as either JSON or bytes, and turns handler results into the JSON text a
 * Response stores. JSON null is kept as an absent pointer, which both json() accessors hide from
 * callers.
 */
#include "vireo/bridge/invocation.hpp"

#include <nlohmann/json.hpp>

namespace vireo::bridge {

Body::Body() = default;
Body::Body(Json value)
    : json_(value.is_null() ? nullptr : std::make_unique<Json>(std::move(value))) {}
Body::Body(Bytes bytes) : bytes_(std::move(bytes)), is_bytes_(true) {}
Body::Body(const Body& other)
    : json_(other.json_ ? std::make_unique<Json>(*other.json_) : nullptr),
      bytes_(other.bytes_),
      is_bytes_(other.is_bytes_) {}
Body::Body(Body&& other) noexcept = default;
Body& Body::operator=(const Body& other) {
    // Copies first and then moves in, so a copy that throws leaves this payload unchanged.
    if (this != &other) *this = Body(other);
    return *this;
}
Body& Body::operator=(Body&& other) noexcept = default;
Body::~Body() = default;

const Json* Body::json() const {
    static const Json null_value;
    if (is_bytes_) return nullptr;
    return json_ ? json_.get() : &null_value;
}

bool Body::operator==(const Body& other) const {
    // With bytes on either side the kinds must match too: empty bytes differ from JSON null.
    if (is_bytes_ || other.is_bytes_) return is_bytes_ == other.is_bytes_ && bytes_ == other.bytes_;
    return *json() == *other.json();
}

Json* Body::json() {
    if (is_bytes_) return nullptr;
    // Allocates the null so that the caller can write through the pointer.
    if (!json_) json_ = std::make_unique<Json>();
    return json_.get();
}

std::string Response::to_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Response::to_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Response Response::ok(const Json& value) { return {Kind::ok_json, to_text(value), {}}; }

Response Response::error(const Json& value) { return {Kind::error, to_text(value), {}}; }

Response Response::error_message(std::string_view message) {
    // Goes through a JSON string, so quotes and escapes are added: the message no is stored as
    // "no".
    return error(Json(std::string(message)));
}

}  // namespace vireo::bridge
