#pragma once

#include "app/ui/popup_surface.h"
#include "core/storage/look_preset.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace corvelle {

class AppSettings;
class AppState;
class InfoCard;

class PresetRow;
class PresetSwatch;
class StyledButton;
class WrappedText;

// The preset manager: the header with "New preset", the explanation, the error card, one row per preset
// (swatch, name or rename field, badges, summary, "Apply" while a project is open, the "More" button)
// and, without a project, the footer hint. Presets are known by name; the open menu and the preset being
// renamed live in LibraryUIState, so the page's two hosts agree. Rows are kept per name and refreshed in
// place; every change ends in AppState::setPresets(PresetStore::load()).
class PresetsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentMaxWidth = 640;
    static constexpr int menuWidth = 200;

    PresetsView(AppState &app, AppSettings &settings, QWidget *parent = nullptr);
    ~PresetsView() override;

    // The base itself when no preset has it, else base + " 2", " 3", … (exact, case-sensitive).
    static QString uniqueName(const QString &base, const QList<LookPreset> &presets);

    void newPreset();
    void apply(const QString &name);
    void toggleDefault(const QString &name);
    void startRenaming(const QString &name);
    // Return in the rename field.
    void commitRename(const QString &text);
    void cancelRename();
    void duplicate(const QString &name);
    void remove(const QString &name);
    void toggleMenu(const QString &name);

    PresetRow *row(const QString &name) const { return m_rows.value(name); }
    QStringList rowNames() const;
    InfoCard *errorCard() const { return m_errorCard; }
    PopupSurface *menu() const { return m_menu; }
    QWidget *footer() const;
    QLineEdit *renameField() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<LookPreset> preset(const QString &name) const;
    // Scrolls the row being renamed into view once the list has laid it out.
    void revealRenamingRow();
    // Scrolls the list to `name`'s row once the pending layout has placed it.
    void revealRow(const QString &name);
    void reloadPresets();
    void refreshRows();
    void refreshError();
    void refreshMenu();
    void placeMenu();
    void refreshFooter();

    AppState &m_app;
    AppSettings &m_settings;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_footer = nullptr;
    QPointer<InfoCard> m_errorCard;
    QString m_errorShown;
    QHash<QString, PresetRow *> m_rows;
    QPointer<PopupSurface> m_menu;
    // The row whose name is being edited, kept in view whenever the list lays it out anew.
    QPointer<PresetRow> m_renamingRow;
    bool m_revealPosted = false;
};

// One row of the manager: built once per name, refreshed in place.
class PresetRow : public QWidget {
    Q_OBJECT

public:
    PresetRow(PresetsView &view, QWidget *parent);

    // A field that opens shows the preset's current name, selected, and takes the focus on the next turn.
    void setPreset(const LookPreset &preset, bool isDefault, bool canApply, bool renaming);
    const LookPreset &preset() const { return m_preset; }
    QWidget *moreButton() const { return m_more; }
    StyledButton *applyButton() const { return m_apply; }
    QLineEdit *renameField() const { return m_field; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *defaultBadge() const { return m_default; }
    QWidget *builtInBadge() const { return m_builtIn; }
    WrappedText *summary() const { return m_summary; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The name elided to the room beside the badges, so a long one cannot widen the row.
    void elideName();

    PresetsView &m_view;
    LookPreset m_preset;
    PresetSwatch *m_swatch;
    QLabel *m_name;
    QLineEdit *m_field;
    QWidget *m_default;
    QWidget *m_builtIn;
    WrappedText *m_summary;
    StyledButton *m_apply;
    QWidget *m_more;
    bool m_renaming = false;
};

} // namespace corvelle
