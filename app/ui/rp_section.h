#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace corvelle {

// A titled block of the panel: the title in capitals (10-px bold, letter spacing 0.8, textMuted) and,
// 10 below it, the content stacked leading-aligned. Its scroll identity is `id` when given, else the
// title; a scroll request names that identity.
class RPSection : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 10;

    RPSection(const QString &title, std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString scrollIdentity() const { return m_id.value_or(m_title); }
    // The content column; add the section's widgets here.
    QVBoxLayout *content() const { return m_content; }
    void addWidget(QWidget *widget);

    static QFont titleFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    std::optional<QString> m_id;
    QVBoxLayout *m_content;
};

} // namespace corvelle
