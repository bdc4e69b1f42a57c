/*
 * Carries either a value or a numbered Error in one object, so an operation can return its result
 * or the failure the user is shown. Result<void>, named Status, holds an ok flag beside the Error.
 */
#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace hv {

// A failure as the user is shown it: a number and a text, like the platform's raised errors.
struct Error {
    int number = 0;
    QString text;

    // Number, a space, then the text: number 53 with text "x" gives "53 x".
    QString display() const { return QString::number(number) + QLatin1Char(' ') + text; }
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    // Index 0 is the T alternative. The accessors below use std::get, which throws on a failed
    // Result, so check ok() first.
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T valueOr(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace hv
