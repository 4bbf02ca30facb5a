#pragma once

#include <QWidget>

namespace corvelle {

class ProjectDocument;

// One tab's column of sections in the inspector's scroll area: built once, refreshed in place from the
// open document. Padded 16, sections 32 apart.
class InspectorPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int sectionSpacing = 32;

    using QWidget::QWidget;

    virtual void setDocument(ProjectDocument *document) = 0;
    // Re-reads every control from the project.
    virtual void refresh() = 0;
    // The tab is shown anew: its view state starts as a new view's would.
    virtual void startAsNew() { }
};

} // namespace corvelle
