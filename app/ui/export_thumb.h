#pragma once

#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace corvelle {

// A card-shaped still of a project (aspect 1.6, radius 8): the key frame at or before 1 s of its main recording,
// inset 14 × 12 with radius 5, over the project's background colour; a faint placeholder until a
// frame is there (or when none can be had); #3B4A7A without a document.
//
// The document is read when the view is shown, not observed. Each showing loads the still once: the
// frame is decoded and box-prescaled into 720 × 450 on a worker thread and posted back; a result that
// arrives after the view was hidden (or shown again) is dropped.
class ExportThumb : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage still READ still NOTIFY stillChanged)

public:
    struct Document {
        ProjectBundle bundle;
        Project project;
    };

    static constexpr QSize stillBox { 720, 450 };
    static constexpr double stillTimeSeconds = 1.0;

    explicit ExportThumb(QWidget *parent = nullptr);
    ~ExportThumb() override;

    void setDocument(std::optional<Document> document);
    const std::optional<Document> &document() const { return m_document; }

    QImage still() const { return m_still; }
    // Frame requests started since the view was made.
    int loadsStarted() const { return m_loadsStarted; }

    // The key frame at or before 1 s of a movie file, prescaled to fit `box` (never enlarged); a null image
    // when the file cannot be read.
    static QImage decodeStill(const QString &moviePath, QSize box = stillBox);

    QSize sizeHint() const override { return { 320, 200 }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void stillChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoad();
    void dropLoad();
    void setStill(const QImage &still);
    QColor backgroundColor() const;

    std::optional<Document> m_document;
    QImage m_still;
    QImage m_drawn; // m_still prepared for the last drawn size
    QSizeF m_drawnSize;
    int m_loadsStarted = 0;
    std::shared_ptr<std::atomic<bool>> m_pending; // the running load's "still wanted" flag
};

} // namespace corvelle
