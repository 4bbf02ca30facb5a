/*
 * Builds single input events and transcript words, and uses those builders to make whole seeded
 * recordings. Each generator draws from one random engine in a fixed order, so adding, removing or
 * moving a draw changes everything generated after it. In the session generator the time and the
 * pointer position carry over from one activity to the next.
 */
#include "input_event_fixtures.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace corvelle::fixtures {

InputEvent pointer(InputEventType type, double t, double x, double y)
{
    InputEvent event;
    event.t = t;
    event.type = type;
    event.x = x;
    event.y = y;
    return event;
}

InputEvent move(double t, double x, double y)
{
    return pointer(InputEventType::move, t, x, y);
}

InputEvent down(double t, double x, double y)
{
    InputEvent event = pointer(InputEventType::down, t, x, y);
    // A press sets an empty modifier list explicitly, whereas up() leaves that field at its
    // default.
    event.button = 0;
    event.mods = QStringList();
    return event;
}

InputEvent up(double t, double x, double y)
{
    InputEvent event = pointer(InputEventType::up, t, x, y);
    event.button = 0;
    return event;
}

InputEvent key(double t, std::optional<int> keyCode, std::optional<QString> chars, QStringList mods)
{
    InputEvent event;
    event.t = t;
    event.type = InputEventType::key;
    // Keys get the middle of the 0 to 1 range, wherever the pointer was last.
    event.x = 0.5;
    event.y = 0.5;
    event.keyCode = keyCode;
    event.chars = std::move(chars);
    event.mods = std::move(mods);
    return event;
}

TranscriptWord word(const QString &text, double start, double duration, bool inferred)
{
    TranscriptWord w;
    w.text = text;
    w.start = start;
    w.duration = duration;
    w.inferred = inferred;
    return w;
}

QList<InputEvent> syntheticSession(double seconds, unsigned seed, double movesPerSecond)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QList<InputEvent> events;
    // A capacity estimate, not a limit: 10 s at 120 moves per second reserves 1280 entries.
    events.reserve(std::size_t(seconds * (movesPerSecond + 8.0)));

    // Letter key codes with their characters (a few of the ANSI layout).
    static const std::pair<int, char> letters[]
        = { { 0, 'a' }, { 1, 's' }, { 2, 'd' }, { 3, 'f' }, { 4, 'h' }, { 14, 'e' }, { 15, 'r' }, { 17, 't' },
              { 31, 'o' }, { 34, 'i' }, { 45, 'n' }, { 37, 'l' }, { 32, 'u' }, { 49, ' ' } };

    double x = 0.5, y = 0.5;
    double t = 0;
    // movesPerSecond must be above zero; 120 gives a step of about 8.3 ms.
    const double step = 1.0 / movesPerSecond;
    while (t < seconds) {
        // One draw picks the next activity: 55 % glide, 25 % typing, 8 % shortcut and 12 %
        // reading. These are shares of turns, not of time.
        const double phase = unit(rng);
        if (phase < 0.55) {
            // Glide to a new spot and click there.
            const double tx = 0.05 + 0.9 * unit(rng), ty = 0.05 + 0.9 * unit(rng);
            const double length = 0.3 + 1.2 * unit(rng);
            // A glide of 0.61 s at 120 moves per second takes 73 steps. The minimum of one keeps
            // the division by steps below valid.
            const int steps = std::max(1, int(length / step));
            const double x0 = x, y0 = y;
            for (int i = 1; i <= steps && t < seconds; ++i) {
                // Each interval varies by up to 10 % either way, so the moves are not evenly
                // spaced.
                t += step * (0.9 + 0.2 * unit(rng));
                const double f = double(i) / steps;
                x = x0 + (tx - x0) * f;
                y = y0 + (ty - y0) * f;
                events.push_back(move(t, x, y));
            }
            // About seven glides in ten end in a click, released 80 to 180 ms after the press.
            // These times are not checked against seconds, so the last click may land a little
            // past it.
            if (unit(rng) < 0.7) {
                t += 0.05;
                events.push_back(down(t, x, y));
                t += 0.08 + 0.1 * unit(rng);
                events.push_back(up(t, x, y));
            }
        } else if (phase < 0.8) {
            // Type a burst while the pointer jitters in place.
            const int keys = 4 + int(unit(rng) * 30);
            for (int i = 0; i < keys && t < seconds; ++i) {
                const double gap = 0.08 + 0.25 * unit(rng);
                const double until = t + gap;
                // Moves fill the gap before the key, then t jumps to the gap's end, so the key
                // comes after them. x itself is not changed, so the jitter stays around the
                // resting place.
                while (t + step < until) {
                    t += step;
                    events.push_back(move(t, x + 0.001 * (unit(rng) - 0.5), y));
                }
                t = until;
                // A draw of 0.5 over the 14 entries gives index 7, code 17 with the letter t.
                const auto &[code, c] = letters[std::size_t(unit(rng) * std::size(letters))];
                events.push_back(key(t, code, QString(QChar(c))));
            }
        } else if (phase < 0.88) {
            // A shortcut.
            t += 0.2;
            events.push_back(key(t, 1, QStringLiteral("s"), { QStringLiteral("cmd") }));
        } else {
            // Read for a while, moving a little.
            const double until = t + 0.5 + 2.5 * unit(rng);
            while (t < until && t < seconds) {
                t += step;
                // Unlike the typing jitter, this drift is kept in x, so it is clamped to stay
                // within the picture.
                x = std::clamp(x + 0.002 * (unit(rng) - 0.5), 0.0, 1.0);
                events.push_back(move(t, x, y));
            }
        }
    }
    // Stable, so events with equal times keep the order in which they were made.
    std::stable_sort(
        events.begin(), events.end(), [](const InputEvent &a, const InputEvent &b) { return a.t < b.t; });
    return events;
}

QList<TranscriptWord> syntheticWords(double seconds, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    static const char *vocabulary[] = { "so", "now", "we", "open", "the", "settings", "panel", "and", "click",
        "um", "here", "you", "know", "like", "export", "video", "window" };
    QList<TranscriptWord> words;
    // Speech starts after half a second, so a length of 0.5 s or less gives no words.
    double t = 0.5;
    while (t < seconds) {
        QString text = QString::fromLatin1(vocabulary[std::size_t(unit(rng) * std::size(vocabulary))]);
        if (unit(rng) < 0.1)
            text += QLatin1Char('.');
        const double duration = 0.15 + 0.35 * unit(rng);
        words.push_back(word(text, t, duration));
        // The next word starts after this one ends plus a gap of 0.05 to 0.15 s, or in about one
        // case in ten a pause of 0.5 to 1.5 s. The pause has its own draw, so it need not follow a
        // full stop.
        t += duration + (unit(rng) < 0.1 ? 0.5 + unit(rng) : 0.05 + 0.1 * unit(rng));
    }
    return words;
}

} // namespace corvelle::fixtures
