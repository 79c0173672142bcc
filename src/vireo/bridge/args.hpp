#pragma once
// Reading typed command arguments out of an invocation's payload, with the
// failure texts every command shares:
//
//   invalid args `<key>` for command `<command>`: <inner text>
//
// where the inner text is the JSON reader's message ("invalid type: integer
// `1`, expected a boolean", "command x missing required key y", ...).
//
// Each argument type has a Decoder<T> with `static Result<T> decode(const
// Json&)` whose error is the inner text. Decoders exist for bool, every
// integer width, float, double, std::string, Json (any value),
// std::optional<T> and std::vector<T>; a command group adds one for each record it reads, using
// `field` for the members:
//
//   template <> struct Decoder<Position> {
//       static Result<Position> decode(const Json& v) {
//           if (!v.is_object()) return invalid_type(v, "struct Position");
//           auto x = field<double>(v, "x"); if (!x) return std::move(x).error();
//           ...
//       }
//   };

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/base/geometry.hpp"
#include "vireo/base/result.hpp"
#include "vireo/bridge/invocation.hpp"

namespace vireo::bridge::args {

// How the reader names a value it did not expect: null, boolean `true`,
// integer `-3`, floating point `1.5`, string "s", sequence, map.
std::string unexpected(const Json& value);

// "invalid type: <unexpected>, expected <expected>"
Error invalid_type(const Json& value, std::string_view expected);
// "invalid value: <unexpected>, expected <expected>" (a number out of range)
Error invalid_value(const Json& value, std::string_view expected);
// "missing field `<key>`", for a member of a record
Error missing_field(std::string_view key);

// "invalid args `<key>` for command `<command>`: <inner>"
std::string failure_text(std::string_view key, std::string_view command, std::string_view inner);
// The inner texts for a payload without the key and for a bytes payload.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);

template <class T>
struct Decoder;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
Result<T> decode(const Json& value) {
    return Decoder<T>::decode(value);
}

template <>
struct Decoder<bool> {
    static Result<bool> decode(const Json& value) {
        if (value.is_boolean()) return value.get<bool>();
        return invalid_type(value, "a boolean");
    }
};

template <>
struct Decoder<std::string> {
    static Result<std::string> decode(const Json& value) {
        if (value.is_string()) return value.get<std::string>();
        return invalid_type(value, "a string");
    }
};

template <>
struct Decoder<Json> {
    static Result<Json> decode(const Json& value) { return value; }
};

namespace detail {
// "u8", "i32", ...: the names the reader gives the integer widths.
template <class T>
std::string integer_name() {
    std::string name(1, std::is_signed_v<T> ? 'i' : 'u');
    name += std::to_string(sizeof(T) * 8);
    return name;
}
}  // namespace detail

template <class T>
    requires(std::integral<T> && !std::same_as<T, bool>)
struct Decoder<T> {
    static Result<T> decode(const Json& value) {
        using Limits = std::numeric_limits<T>;
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(number);
            return invalid_value(value, detail::integer_name<T>());
        }
        if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (std::cmp_greater_equal(number, Limits::min()) &&
                std::cmp_less_equal(number, Limits::max())) {
                return static_cast<T>(number);
            }
            return invalid_value(value, detail::integer_name<T>());
        }
        return invalid_type(value, detail::integer_name<T>());
    }
};

template <class T>
    requires std::floating_point<T>
struct Decoder<T> {
    static Result<T> decode(const Json& value) {
        if (value.is_number()) return static_cast<T>(value.get<double>());
        return invalid_type(value, sizeof(T) == 4 ? "f32" : "f64");
    }
};

// Null reads as nothing; anything else must read as T.
template <class T>
struct Decoder<std::optional<T>> {
    static Result<std::optional<T>> decode(const Json& value) {
        if (value.is_null()) return std::optional<T>();
        auto inner = Decoder<T>::decode(value);
        if (!inner) return std::move(inner).error();
        return std::optional<T>(std::move(inner).value());
    }
};

// A JSON array whose every element reads as T; the first element that does
// not gives the failure.
template <class T>
struct Decoder<std::vector<T>> {
    static Result<std::vector<T>> decode(const Json& value) {
        if (!value.is_array()) return invalid_type(value, "a sequence");
        std::vector<T> items;
        items.reserve(value.size());
        for (const Json& element : value) {
            auto item = Decoder<T>::decode(element);
            if (!item) return std::move(item).error();
            items.push_back(std::move(item).value());
        }
        return items;
    }
};

// A member of a record. A missing member is an error, unless T is optional.
template <class T>
Result<T> field(const Json& object, std::string_view key) {
    auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end()) {
        if constexpr (IsOptional<T>::value) {
            return T();
        } else {
            return missing_field(key);
        }
    }
    return Decoder<T>::decode(*it);
}

namespace detail {
// A {width, height} record, or the same two values as a two-element array.
template <class Size, class Number>
Result<Size> decode_size(const Json& value, std::string_view name) {
    if (value.is_array()) {
        if (value.size() != 2) {
            return make_error("invalid length " + std::to_string(value.size()) +
                              ", expected struct " + std::string(name) + " with 2 elements");
        }
        auto width = Decoder<Number>::decode(value[0]);
        if (!width) return std::move(width).error();
        auto height = Decoder<Number>::decode(value[1]);
        if (!height) return std::move(height).error();
        return Size{*width, *height};
    }
    if (!value.is_object()) return invalid_type(value, "struct " + std::string(name));
    auto width = field<Number>(value, "width");
    if (!width) return std::move(width).error();
    auto height = field<Number>(value, "height");
    if (!height) return std::move(height).error();
    return Size{*width, *height};
}
}  // namespace detail

template <>
struct Decoder<PhysicalSize> {
    static Result<PhysicalSize> decode(const Json& value) {
        return detail::decode_size<PhysicalSize, std::uint32_t>(value, "PhysicalSize");
    }
};

// A number that becomes a size or a position: NaN and the infinities are
// refused here rather than turned into a window extent further on. (The
// page's JSON cannot spell them, but a value may be made elsewhere.)
Result<double> finite(double number);

template <>
struct Decoder<LogicalSize> {
    static Result<LogicalSize> decode(const Json& value) {
        auto size = detail::decode_size<LogicalSize, double>(value, "LogicalSize");
        if (!size) return size;
        if (auto width = finite(size->width); !width) return std::move(width).error();
        if (auto height = finite(size->height); !height) return std::move(height).error();
        return size;
    }
};

// {"Physical": size} or {"Logical": size}: exactly one member.
template <>
struct Decoder<SizeRequest> {
    static Result<SizeRequest> decode(const Json& value) {
        if (!value.is_object()) return invalid_type(value, "enum Size");
        if (value.size() != 1) {
            return make_error("invalid length " + std::to_string(value.size()) +
                              ", expected a map with one member, `Physical` or `Logical`");
        }
        const auto member = value.begin();
        if (member.key() == "Physical") {
            auto size = Decoder<PhysicalSize>::decode(member.value());
            if (!size) return std::move(size).error();
            return SizeRequest::of(*size);
        }
        if (member.key() == "Logical") {
            auto size = Decoder<LogicalSize>::decode(member.value());
            if (!size) return std::move(size).error();
            return SizeRequest::of(*size);
        }
        return make_error("unknown variant `" + member.key() +
                          "`, expected `Physical` or `Logical`");
    }
};

// The command argument under `key` of the payload, or the complete failure
// text to answer the page with.
template <class T>
Result<T> get(std::string_view command, const Body& body, std::string_view key) {
    const Json* payload = body.json();
    if (payload == nullptr)
        return make_error(failure_text(key, command, bytes_payload_text(command, key)));
    auto it = payload->is_object() ? payload->find(key) : payload->end();
    if (it == payload->end()) {
        if constexpr (IsOptional<T>::value) {
            return T();
        } else {
            return make_error(failure_text(key, command, missing_key_text(command, key)));
        }
    }
    auto value = Decoder<T>::decode(*it);
    if (!value) return make_error(failure_text(key, command, value.error().message));
    return value;
}

template <class T>
Result<T> get(const Invocation& invocation, std::string_view command, std::string_view key) {
    return get<T>(command, invocation.body, key);
}

}  // namespace vireo::bridge::args
