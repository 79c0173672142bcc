#pragma once
// A value or an error text. Fallible operations of the shell return this
// instead of throwing; the page-facing boundaries turn errors into failure
// responses.

#include <string>
#include <utility>
#include <variant>

namespace vireo {

// What kind of failure an error is, for the code that must tell failures
// apart; the text reaches the page the same whatever the kind.
enum class ErrorKind {
    general,
    // A resource id that names nothing, or nothing of the kind asked for.
    invalid_resource,
    // An object the model refuses as it stands: a menu where an item must
    // be, a menu put inside itself.
    refused_object,
    // A table of the web view is full: the call is refused as it stands,
    // whatever its arguments.
    over_limit,
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::general;
};

inline Error make_error(std::string message, ErrorKind kind = ErrorKind::general) {
    return Error{std::move(message), kind};
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(data_); }
    Error&& error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, Error> data_;
};

// Result<void>: success or an error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const& { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace vireo
