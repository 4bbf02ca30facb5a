#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <limits>
#include <vector>

namespace corvelle {

// Rows of children at their ideal sizes, wrapping when the next one would pass the width; `spacing`
// lies both between children of a row and between rows. The first child of a row never moves to
// another row, so a child wider than the width stands alone and sticks out.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    struct Pass {
        QList<QRectF> frames;
        QSizeF size;
    };
    // The arrangement for children of ideal sizes `sizes` within `maxWidth` (infinity: one row).
    static Pass arrange(const QList<QSizeF> &sizes, double maxWidth, double spacing);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;
    QList<QLayoutItem *> m_items;
};

// One chip of the edit cards: its title at full size in 11.5-pt semibold, 10 pt inside each side, 26
// high, on a radius-7 rounded rect; accent fill and border when on, #2A2A33 with a #34343E border when
// off. A click runs `action`; the chip changes nothing itself. Takes no keyboard focus, so Space and
// Return stay with the editor's shortcuts.
class CardChip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int height = 26;

    CardChip(const QString &title, bool on, std::function<void()> action, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    void setTitle(const QString &title);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on;
    std::function<void()> m_action;
};

// A chip picker over a fixed list of distinct options: one CardChip per option in a FlowLayout of
// spacing 6 on `host`. A chip is on when its option equals what `read` gives; a click writes its
// option through `write` (also the one already chosen), then the chips follow `read` again.
// A plain class template, not a QObject (moc takes no templates): it lives as long as the card.
template <typename T>
class WrapChips
{
public:
    WrapChips(QWidget *host, QList<T> options, std::function<QString(const T &)> label, std::function<T()> read,
              std::function<void(const T &)> write)
        : m_host(host)
        , m_options(std::move(options))
        , m_read(std::move(read))
        , m_write(std::move(write))
    {
        m_layout = new FlowLayout(host, 6);
        m_layout->setContentsMargins(0, 0, 0, 0);
        for (const T &option : std::as_const(m_options)) {
            auto *chip = new CardChip(label(option), false, [this, option] {
                m_write(option);
                refresh();
            }, host);
            m_layout->addWidget(chip);
            m_chips.push_back(chip);
        }
        refresh();
    }

    // Relights the chips from `read`.
    void refresh()
    {
        const T current = m_read();
        for (size_t i = 0; i < m_chips.size(); ++i)
            m_chips[i]->setOn(m_options[qsizetype(i)] == current);
    }

    QWidget *host() const { return m_host; }
    const std::vector<CardChip *> &chips() const { return m_chips; }

private:
    QWidget *m_host;
    QList<T> m_options;
    std::function<T()> m_read;
    std::function<void(const T &)> m_write;
    FlowLayout *m_layout = nullptr;
    std::vector<CardChip *> m_chips;
};

} // namespace corvelle
