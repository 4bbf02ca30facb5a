/*
 * Converts the four capture aspects to and from their text form and to a width-by-height number.
 * Parsing compares the input with rawValue() of each aspect, so the strings are spelled in one
 * place.
 */
#include "app/recording/capture_target.h"

namespace corvelle::CaptureAspects {

QString rawValue(CaptureAspect aspect)
{
    switch (aspect) {
    case CaptureAspect::wide: return QStringLiteral("16:9");
    case CaptureAspect::standard: return QStringLiteral("4:3");
    case CaptureAspect::square: return QStringLiteral("1:1");
    case CaptureAspect::vertical: return QStringLiteral("9:16");
    }
    return {};
}

// An aspect missing from this list would never parse; an empty or padded string gives none.
std::optional<CaptureAspect> fromRawValue(const QString &raw)
{
    for (CaptureAspect aspect : {CaptureAspect::wide, CaptureAspect::standard, CaptureAspect::square, CaptureAspect::vertical})
        if (rawValue(aspect) == raw)
            return aspect;
    return std::nullopt;
}

double ratio(CaptureAspect aspect)
{
    switch (aspect) {
    case CaptureAspect::wide: return 16.0 / 9.0;
    case CaptureAspect::standard: return 4.0 / 3.0;
    case CaptureAspect::square: return 1.0;
    case CaptureAspect::vertical: return 9.0 / 16.0;
    }
    return 1.0;
}

} // namespace corvelle::CaptureAspects
