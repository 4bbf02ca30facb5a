#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvelle {

class StyledButton;

// The inspector's notice card, shown inside a section when its feature cannot work for the open
// project: the title (12-px semibold, white) with its symbol after it, the explanation wrapped under it
// (11-px, white at 38 %) and, when given, a button at the trailing edge that leads elsewhere. Padded
// 12 on #1B1B22 at 60 % with a hairline border, radius 10, as wide as offered. Writes nothing.
class InlineNotice : public QWidget {
    Q_OBJECT

public:
    struct Button {
        QString title;
        std::function<void()> action;
    };

    InlineNotice(const QString &icon, const QString &title, const QString &text,
        std::optional<Button> button = std::nullopt, QWidget *parent = nullptr);

    StyledButton *button() const { return m_button; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textHeight(int width) const;
    double headerHeight() const;

    QString m_icon;
    QString m_title;
    QString m_text;
    StyledButton *m_button = nullptr;
};

} // namespace corvelle
