#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace hv::store {

// The compressed form of stored mail bodies: the compressed UTF-8 bytes followed by the
// length before compression as eight decimal digits.
QByteArray PackText(const QString& text);
// The packed text followed by the ten spaces of the unpacking buffer that stay unfilled.
Result<QString> UnpackText(const QByteArray& packed);

// PackText with the compressor given, so a failing compressor can be shown to keep to the
// twelve-space fallback. A compressor returns the compressed bytes or nothing on failure.
using Compressor = std::function<std::optional<QByteArray>(const QByteArray&)>;
QByteArray PackTextWith(const QString& text, const Compressor& compress);

} // namespace hv::store
