/*
 * Turns recorded key events into timed captions: shortcuts and special keys as key caps, ordinary
 * typing as a growing line of text. chips() walks the events once, carrying the current line and
 * the time of its last edit, and emits a new chip with the whole line after each change. A final
 * pass sorts the chips and trims each to the start of the next, so at most one is showing at any
 * moment. chip() then looks up the one for a given time, while keys() and keyCodeNamed() translate
 * between codes and caps through one shared table.
 */
#include "core/automation/keystroke_chips.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <vector>

namespace corvelle {

namespace {

constexpr int deleteKey = 51;
constexpr int spaceKey = 49;
constexpr int maxLineCharacters = 24;
constexpr double continueTyping = 0.9;

const QHash<int, QString> &keyNames()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> names;
        const std::array<std::pair<int, const char16_t *>, 74> entries { {
            { 0, u"A" },
            { 1, u"S" },
            { 2, u"D" },
            { 3, u"F" },
            { 4, u"H" },
            { 5, u"G" },
            { 6, u"Z" },
            { 7, u"X" },
            { 8, u"C" },
            { 9, u"V" },
            { 11, u"B" },
            { 12, u"Q" },
            { 13, u"W" },
            { 14, u"E" },
            { 15, u"R" },
            { 16, u"Y" },
            { 17, u"T" },
            { 18, u"1" },
            { 19, u"2" },
            { 20, u"3" },
            { 21, u"4" },
            { 22, u"6" },
            { 23, u"5" },
            { 24, u"=" },
            { 25, u"9" },
            { 26, u"7" },
            { 27, u"-" },
            { 28, u"8" },
            { 29, u"0" },
            { 30, u"]" },
            { 31, u"O" },
            { 32, u"U" },
            { 33, u"[" },
            { 34, u"I" },
            { 35, u"P" },
            { 37, u"L" },
            { 38, u"J" },
            { 39, u"'" },
            { 40, u"K" },
            { 41, u";" },
            { 42, u"\\" },
            { 43, u"," },
            { 44, u"/" },
            { 45, u"N" },
            { 46, u"M" },
            { 47, u"." },
            { 50, u"`" },
            { 36, u"\u23CE" },
            { 76, u"\u23CE" },
            { 48, u"\u21E5" },
            { 49, u"Space" },
            { 51, u"\u232B" },
            { 53, u"\u238B" },
            { 117, u"\u2326" },
            { 123, u"\u2190" },
            { 124, u"\u2192" },
            { 125, u"\u2193" },
            { 126, u"\u2191" },
            { 115, u"\u2196" },
            { 119, u"\u2198" },
            { 116, u"\u21DE" },
            { 121, u"\u21DF" },
            { 122, u"F1" },
            { 120, u"F2" },
            { 99, u"F3" },
            { 118, u"F4" },
            { 96, u"F5" },
            { 97, u"F6" },
            { 98, u"F7" },
            { 100, u"F8" },
            { 101, u"F9" },
            { 109, u"F10" },
            { 103, u"F11" },
            { 111, u"F12" },
        } };
        for (const auto &[code, name] : entries)
            names.insert(code, QString::fromUtf16(name));
        return names;
    }();
    return table;
}

constexpr std::array<int, 12> functionKeys { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111 };
// Keys that show as a cap instead of adding text to the line. Space is left out because it types a
// character.
constexpr std::array<int, 14> specialKeys { 36, 76, 48, 51, 53, 117, 123, 124, 125, 126, 115, 119, 116, 121 };

template <std::size_t N> bool among(const std::array<int, N> &codes, int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool isControlScalar(char32_t c)
{
    return c < 32 || c == 127;
}

bool hasControlScalar(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        if (isControlScalar(c))
            return true;
    }
    return false;
}

// Positions of user-perceived character boundaries, including 0 and the end.
std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    // Holds one entry more than there are characters, so empty text gives just the single 0. Both
    // helpers below rely on that.
    std::vector<qsizetype> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        boundaries.push_back(finder.position());
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

QString withoutLastCharacter(const QString &text)
{
    // Cutting at a grapheme boundary removes a letter with its combining accent, or a joined
    // emoji, in one go instead of leaving half of it.
    const auto boundaries = graphemeBoundaries(text);
    return text.left(boundaries.size() >= 2 ? boundaries[boundaries.size() - 2] : 0);
}

QString lastCharacters(const QString &text, int count)
{
    const auto boundaries = graphemeBoundaries(text);
    const qsizetype characters = qsizetype(boundaries.size()) - 1;
    if (characters <= count)
        return text;
    // With 25 characters and a count of 24, the text is cut at boundary 1, which drops the first
    // character.
    return text.mid(boundaries[std::size_t(characters - count)]);
}

QStringList modsOf(const InputEvent &event)
{
    return event.mods.value_or(QStringList());
}

} // namespace

// When no caps are given, the whole text becomes the single cap. It is read through this->text
// because the parameter has already been moved from, so text must stay declared before keys in the
// class.
KeyChip::KeyChip(double start, double end, QString text, std::optional<QStringList> keys)
    : start(start)
    , end(end)
    , text(std::move(text))
    , keys(keys ? std::move(*keys) : QStringList { this->text })
{
}

namespace KeystrokeChips {

QStringList modifierGlyphs(const QStringList &mods)
{
    static const std::array<std::pair<const char *, char16_t>, 4> order { { { "ctrl", u'\u2303' },
        { "opt", u'\u2325' }, { "shift", u'\u21E7' }, { "cmd", u'\u2318' } } };
    QStringList glyphs;
    // Walking the fixed order rather than mods makes the result independent of how the event
    // listed them: cmd, shift gives the shift glyph first. Names not in the table are ignored.
    for (const auto &[name, glyph] : order) {
        if (mods.contains(QLatin1String(name)))
            glyphs.append(QString(QChar(glyph)));
    }
    return glyphs;
}

std::optional<QStringList> keys(
    std::optional<int> keyCode, const std::optional<QString> &chars, const QStringList &mods)
{
    QString name;
    const auto &table = keyNames();
    // The code's own name wins over the typed characters, so a shifted 1 is shown as the shift
    // glyph and "1" rather than as the symbol it produced. The characters serve only codes missing
    // from the table, or events without a code.
    if (keyCode && table.contains(*keyCode)) {
        name = table.value(*keyCode);
    } else {
        if (!chars || chars->isEmpty())
            return std::nullopt;
        const auto scalars = chars->toUcs4();
        if (scalars.isEmpty() || isControlScalar(scalars.front()))
            return std::nullopt;
        name = chars->toUpper();
    }
    QStringList caps = modifierGlyphs(mods);
    caps.append(name);
    return caps;
}

std::optional<QString> label(
    std::optional<int> keyCode, const std::optional<QString> &chars, const QStringList &mods)
{
    const auto caps = keys(keyCode, chars, mods);
    if (!caps)
        return std::nullopt;
    return caps->join(QLatin1Char(' '));
}

std::optional<int> keyCodeNamed(const QString &name)
{
    static const QHash<QString, int> codes = [] {
        QHash<QString, int> byName;
        const auto &names = keyNames();
        for (auto it = names.begin(); it != names.end(); ++it) {
            // Return and keypad Enter share a cap; the main key wins.
            if (!byName.contains(it.value()) || it.key() < byName.value(it.value()))
                byName.insert(it.value(), it.key());
        }
        return byName;
    }();
    const auto it = codes.find(name);
    if (it == codes.end())
        return std::nullopt;
    return *it;
}

// Shift or option alone makes a shortcut only with a special key: shift and Return qualify, while
// shift and a letter stay ordinary typing. A press without a code can qualify only through cmd or
// ctrl.
bool isShortcut(std::optional<int> keyCode, const QStringList &mods)
{
    if (mods.contains(QLatin1String("cmd")) || mods.contains(QLatin1String("ctrl")))
        return true;
    if (!keyCode)
        return false;
    if (among(functionKeys, *keyCode))
        return true;
    return (mods.contains(QLatin1String("opt")) || mods.contains(QLatin1String("shift")))
        && among(specialKeys, *keyCode) && *keyCode != spaceKey;
}

// Events are taken in list order for building the line; the sort at the end orders only the
// finished chips.
QList<KeyChip> chips(const QList<InputEvent> &events, KeystrokeMode mode)
{
    QList<KeyChip> result;
    std::optional<QString> line;
    double lineTime = 0;

    for (const InputEvent &event : events) {
        if (event.type != InputEventType::key)
            continue;
        const double t = event.t;
        const QStringList mods = modsOf(event);

        // A shortcut ends the line even when it has no caps to show, so later typing starts
        // afresh.
        if (isShortcut(event.keyCode, mods)) {
            line.reset();
            lineTime = 0;
            if (auto caps = keys(event.keyCode, event.chars, mods))
                result.emplace_back(t, t + hold, caps->join(QLatin1Char(' ')), *caps);
            continue;
        }
        if (mode == KeystrokeMode::shortcuts)
            continue;

        // Must come before the special-key test, since delete is in that list too and would end
        // the line instead of editing it. Delete with a shortcut modifier was already handled
        // above.
        if (event.keyCode == deleteKey) {
            if (line && !line->isEmpty()) {
                *line = withoutLastCharacter(*line);
                lineTime = t;
                // An emptied line adds no chip, but it stays open, and typing soon after continues
                // it.
                if (!line->isEmpty())
                    result.emplace_back(t, t + hold, *line);
            }
            continue;
        }
        if (event.keyCode && among(specialKeys, *event.keyCode)) {
            line.reset();
            lineTime = 0;
            if (auto caps = keys(event.keyCode, event.chars, mods))
                result.emplace_back(t, t + hold, caps->join(QLatin1Char(' ')), *caps);
            continue;
        }

        // Space is set from its code, so it works even when the event carries no characters.
        const QString typed
            = event.keyCode == spaceKey ? QStringLiteral(" ") : event.chars.value_or(QString());
        if (typed.isEmpty() || hasControlScalar(typed))
            continue;
        // The pause is measured from the last edit, not from the start of the line. Keys at 1.0,
        // 1.8 and 2.6 share one line, and a key at 3.6 starts a new one.
        if (line && t - lineTime < continueTyping)
            line->append(typed);
        else
            line = typed;
        *line = lastCharacters(*line, maxLineCharacters);
        result.emplace_back(t, t + hold, *line);
        lineTime = t;
    }

    std::stable_sort(
        result.begin(), result.end(), [](const KeyChip &a, const KeyChip &b) { return a.start < b.start; });
    // Needs the sorted order from above. If a chip starting at 1.0 would last past 1.3, where the
    // next one starts, it is cut to end at 1.3.
    for (qsizetype i = 0; i + 1 < result.size(); ++i) {
        if (result[i].end > result[i + 1].start)
            result[i].end = result[i + 1].start;
    }
    // Trimming leaves almost nothing of a chip followed at once by another. Of two that start
    // together, the first shrinks to zero length and is removed, so the later text is the one
    // shown.
    result.removeIf([](const KeyChip &c) { return c.end - c.start <= 0.02; });
    return result;
}

std::optional<KeyChip> chip(double time, const QList<KeyChip> &chips)
{
    // Searching from the back lets the later chip win should a list contain overlaps. The end is
    // exclusive, so at the instant where two chips meet, the second is returned.
    for (auto it = chips.rbegin(); it != chips.rend(); ++it) {
        if (it->start <= time && time < it->end)
            return *it;
    }
    return std::nullopt;
}

} // namespace KeystrokeChips

} // namespace corvelle
