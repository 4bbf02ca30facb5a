#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvelle {

// One review note taken in design-notes mode: which screen and tagged element it was taken on, where the
// click was, and the text exactly as typed. `reply` is written by whoever answers the file; the
// application keeps it and never sets it.
struct DesignNote {
    QUuid id;
    QString window = QStringLiteral("main");
    QString view;
    QString element;
    QString note;
    QDateTime timestamp; // UTC, whole seconds
    QString status = QStringLiteral("open");
    std::optional<QString> reply;
    std::optional<double> x;
    std::optional<double> y;

    bool operator==(const DesignNote &) const = default;
};

// The element and click point a reviewer is typing a note for.
struct DesignNoteDraft {
    QString element;
    QPointF point;

    bool operator==(const DesignNoteDraft &) const = default;
};

// The coding of the notes file: a JSON array of note objects, oldest first, keys sorted, upper-case
// UUIDs and "yyyy-MM-ddTHH:mm:ssZ" timestamps. Decoding is all or nothing: one bad note (a missing
// required key, a wrong type, a timestamp with fractions) makes the whole file unreadable.
namespace DesignNotesFile {
QByteArray encode(const QList<DesignNote> &notes);
std::optional<QList<DesignNote>> decode(const QByteArray &bytes);
// Whole-second internet date-times only, "Z" or a "±hh:mm" offset.
std::optional<QDateTime> parseTimestamp(const QString &text);
// The notes file named by "DesignNotesPath", else ~/corvelle/design-notes.json.
QString defaultLocation();
} // namespace DesignNotesFile

// The design-notes review tool's store: the mode switch (not persisted), the notes of the file and the
// pinned draft. The file is read at creation and again before every added note, so replies and status
// changes made by others survive. A file that exists but cannot be read or decoded is never saved over:
// it is moved aside first. GUI thread only; the store makes no folders.
class DesignNotesStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // The notes file at `path`, else the configured or default location.
    explicit DesignNotesStore(std::optional<QString> path = std::nullopt, QObject *parent = nullptr);

    QString url() const { return m_url; }

    bool active() const { return m_active; }
    void setActive(bool active);

    const QList<DesignNote> &notes() const { return m_notes; }
    // The notes whose status is exactly "open", in file order.
    QList<DesignNote> openNotes() const;

    const std::optional<DesignNoteDraft> &draft() const { return m_draft; }
    void setDraft(std::optional<DesignNoteDraft> draft);

    // Reads the file again: an empty list when it is missing, unreadable or undecodable.
    void load();
    // Writes the notes whole; returns the reason on failure, the notes staying as they are.
    std::optional<QString> save();
    // Reloads, appends a new open note and saves; then the draft is cleared. On a failed save the note is
    // not added and the draft stays; the reason is returned ("Couldn't save the note: " goes before it).
    std::optional<QString> addNote(const QString &text, const QString &element, QPointF point, const QString &view);

    // The clock new notes are stamped with; tests set their own.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

Q_SIGNALS:
    void activeChanged();
    void notesChanged();
    void draftChanged();

private:
    void setNotes(QList<DesignNote> notes);

    QString m_url;
    bool m_active = false;
    QList<DesignNote> m_notes;
    std::optional<DesignNoteDraft> m_draft;
    // The file existed when last read but could not be read or decoded: it is kept aside before a save.
    bool m_fileUnreadable = false;
    // The file's bytes as last read or written, while they decode to m_notes: an unchanged file is not
    // decoded again before the next note.
    std::optional<QByteArray> m_fileBytes;
    std::function<QDateTime()> m_now;
};

} // namespace corvelle
