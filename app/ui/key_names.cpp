/*
 * Rewrites shortcuts from glyphs into key names. parse splits a string into its leading modifiers
 * and one key, capsOf names these through QKeySequence, and text joins the names with plus signs.
 * inText finds the shortcuts inside a sentence and sends each one through text.
 */
#include "app/ui/key_names.h"

#include <QKeySequence>
#include <QRegularExpression>

#include <optional>

namespace corvelle::KeyNames {

namespace {

struct Keys {
    Qt::KeyboardModifiers modifiers;
    // Kept apart from the Qt modifiers because its name is written by capsOf itself, after theirs.
    bool super = false;
    std::optional<int> key;
    QString unknown; // a key part no Qt key stands for, shown as given
};

Keys parse(const QString &glyphs)
{
    Keys keys;
    qsizetype at = 0;
    // Stops at the first character that is no modifier: "⇧⌘Z" leaves at = 2 and the rest "Z". The
    // flags forget the order the glyphs came in.
    for (; at < glyphs.size(); ++at) {
        const char16_t c = glyphs[at].unicode();
        if (c == u'\u2318')
            keys.modifiers |= Qt::ControlModifier;
        else if (c == u'\u2325')
            keys.modifiers |= Qt::AltModifier;
        else if (c == u'\u21E7')
            keys.modifiers |= Qt::ShiftModifier;
        else if (c == u'\u2303')
            keys.super = true;
        else
            break;
    }
    const QString rest = glyphs.mid(at);
    if (rest.isEmpty())
        return keys;
    // The whole rest has to match one key, so a rest such as "AB" ends up in unknown.
    if (rest == QStringLiteral("\u232B"))
        keys.key = Qt::Key_Backspace;
    else if (rest == QStringLiteral("\u2212"))
        keys.key = Qt::Key_Minus;
    else if (rest == QStringLiteral("Esc"))
        keys.key = Qt::Key_Escape;
    else if (rest == QStringLiteral("Space"))
        keys.key = Qt::Key_Space;
    else if (rest.size() == 1 && rest[0].unicode() > 0x20 && rest[0].unicode() < 0x7f)
        keys.key = int(rest[0].toUpper().unicode()); // Qt's codes for printable ASCII keys
    else
        keys.unknown = rest;
    return keys;
}

QString native(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

QStringList capsOf(const Keys &keys)
{
    QStringList caps;
    // Qt names the modifiers only together with a key: take them from a sequence on a plain letter.
    if (keys.modifiers) {
        // Ctrl and Shift give "Ctrl+Shift+A"; without the letter, "Ctrl+Shift+" splits into two
        // names and SkipEmptyParts drops the empty piece at the end.
        const QString prefix = native(QKeySequence(keys.modifiers | Qt::Key_A)).chopped(1);
        caps = prefix.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    }
    if (keys.super)
        caps.append(QStringLiteral("Super"));
    // Named on its own and never split, so the plus key stays one cap.
    if (keys.key)
        caps.append(native(QKeySequence(*keys.key)));
    else if (!keys.unknown.isEmpty())
        caps.append(keys.unknown);
    return caps;
}

} // namespace

QString text(const QString &glyphs)
{
    return caps(glyphs).join(QLatin1Char('+'));
}

QStringList caps(const QString &glyphs)
{
    return capsOf(parse(glyphs));
}

QStringList caps(const QStringList &glyphCaps)
{
    return caps(glyphCaps.join(QString()));
}

QString inText(const QString &sentence)
{
    // Esc and Space come before the single character, or "⌘Space" would match as "⌘S". The key is
    // optional, so a modifier followed by a blank matches alone.
    static const QRegularExpression shortcut(
        QStringLiteral("[\u2303\u2325\u21E7\u2318]+(?:\u232B|Esc|Space|\\S)?|\u232B"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : shortcut.globalMatch(sentence)) {
        result += sentence.mid(last, match.capturedStart() - last);
        result += text(match.captured());
        last = match.capturedEnd();
    }
    return result + sentence.mid(last);
}

} // namespace corvelle::KeyNames
