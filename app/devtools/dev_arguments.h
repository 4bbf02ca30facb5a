#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace corvelle::DevArguments {

// A double written as a whole C-locale floating-point literal (decimal or hexadecimal, "inf" and "nan"
// included), with no leading white space and nothing after it. The process locale never matters.
std::optional<double> parseDouble(const QString &text);

// An unsigned 32-bit decimal: digits with an optional leading "+", a "-" only before zeros, no spaces.
std::optional<std::uint32_t> parseUInt32(const QString &text);

// The shortest decimal that reads back to the same double, always with a digit after the point
// (4.0, 2.5, -1.0); very large and very small magnitudes use exponent notation (1e+16, 1e-05).
QString shortest(double value);

// A path argument as an absolute path: a relative one is taken from the working directory, unchanged
// otherwise (no "." or ".." folding, no symlink resolution).
QString absolutePath(const QString &path);

} // namespace corvelle::DevArguments
