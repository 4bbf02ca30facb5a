#pragma once

#include <QWidget>

#include <optional>

namespace corvelle {

class AccentSwitch;

// A settings row: the title (and an optional subtitle under it, 2 px apart) on the left and an
// AccentSwitch on the right, vertically centred. `isOn` is the switch's value.
class ToggleRow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY isOnChanged)

public:
    ToggleRow(const QString &title, std::optional<QString> subtitle, QWidget *parent = nullptr);

    bool isOn() const;
    void setIsOn(bool on);
    AccentSwitch *toggle() const { return m_switch; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &subtitle() const { return m_subtitle; }
    // A row whose subtitle follows a state (a job running) changes it in place.
    void setSubtitle(const std::optional<QString> &subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void isOnChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textHeight() const;

    QString m_title;
    std::optional<QString> m_subtitle;
    AccentSwitch *m_switch;
};

} // namespace corvelle
