#pragma once

#include "core/error.h"

#include <QString>

namespace hv::store {

// The reversible digit encoding of stored lines: each UTF-8 byte of the text becomes three
// decimal digits. Both programs must use these same constants.
namespace LineCodec {
inline constexpr int Multiplier = 3;
inline constexpr int Addend = 123;        // bytes 0..255 map to 123..888
inline constexpr char TabGroup[] = "999"; // no byte maps to it
} // namespace LineCodec

QString LineEncode(const QString& text);
// Fails with a conversion error (13) when the digits are not a valid encoding.
Result<QString> LineDecode(const QString& digits);

} // namespace hv::store
