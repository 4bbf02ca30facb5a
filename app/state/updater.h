#pragma once

#include "app/state/update_controller.h"

#include <QObject>

#include <functional>
#include <memory>

namespace corvelle {

// The application's one update wrapper: owns the update checker (its "controller") and turns the
// checker's two callbacks that end a check into the published upToDate flag the settings window shows
// next to the version. upToDate changes only on the GUI thread, in the order the checks ended.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool upToDate READ upToDate WRITE setUpToDate NOTIFY upToDateChanged)

public:
    // Receives the checker's callbacks (from any thread) and hands them to onResult on the GUI thread;
    // nothing happens when onResult is unset by then.
    class Delegate : public UpdaterDelegate, public std::enable_shared_from_this<Delegate> {
    public:
        std::function<void(bool upToDate)> onResult;
        void didFindValidUpdate() override;
        void didNotFindUpdate() override;

    private:
        void post(bool upToDate);
    };

    // startingUpdater false (with "-windowshot") makes no automatic checks; checks by hand still work.
    explicit Updater(bool startingUpdater,
        UpdateController::Options options = UpdateController::Options::fromBundle(),
        QObject *parent = nullptr);
    ~Updater() override;

    UpdateController &controller() const { return *m_controller; }
    Delegate &delegate() const { return *m_delegate; }

    bool upToDate() const { return m_upToDate; }
    // Also written by the state harness.
    void setUpToDate(bool upToDate);

Q_SIGNALS:
    void upToDateChanged();

private:
    std::shared_ptr<Delegate> m_delegate;
    std::unique_ptr<UpdateController> m_controller;
    bool m_upToDate = false;
};

} // namespace corvelle
