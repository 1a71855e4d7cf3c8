#pragma once

#include "InstallationModel/InstallationModel.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class InstallatorNavigationController;
class PathControl;

// The base of every wizard page: the answers the frame sets its buttons from, and the services
// pages share. A page is its own view; its controls come from its form when the view loads.
class BaseViewController : public QWidget {
    Q_OBJECT

public:
    explicit BaseViewController(QWidget* parent = nullptr);
    ~BaseViewController() override;

    // A new page from the scene of the layout "Main" with this identifier; null for none.
    static std::unique_ptr<BaseViewController> createInstanceWithName(const QString& name);

    // The page's view, loaded (form, formatters, viewDidLoad) on first use.
    QWidget* view();
    bool isViewLoaded() const { return viewLoaded_; }

    // The frame while the page is shown; null while it is not on top of the stack.
    InstallatorNavigationController* navigationController() const;
    InstallatorNavigationController* parentViewController() const;

    virtual bool canGoBack() const { return true; }
    virtual QString backButtonTitle() const { return tr("Back"); }
    virtual bool canGoNext() const { return false; }
    virtual QString nextButtonTitle() const { return tr("Next"); }
    virtual bool canFinish() const { return false; }
    virtual void goNext() {}
    // What Next does, for assistive technology.
    virtual QString nextButtonDescription() const { return tr("Goes on to the next page"); }

    // The control that has the focus when the page is shown; null for none.
    virtual QWidget* initialFirstResponder() const { return nullptr; }
    // After the frame has set its buttons from the page's answers: the page shows why Next is
    // disabled.
    virtual void navigationControlsDidRefresh() {}
    // Off once an installation has started: the fields are read-only.
    virtual void setEditable(bool) {}
    // What the user typed and chose, so that a page made again for the same step shows it
    // again; empty for a page without fields.
    virtual QVariantMap formState() const { return {}; }
    virtual void restoreFormState(const QVariantMap&) {}
    // A run that changed nothing, or restored the earlier installation, has ended: the page
    // takes its fields back for another run.
    virtual void installationCanBeMended(const InstallationOutcome&) {}

    // Runs a chooser for the control, starting in the nearest existing folder of its address;
    // files are offered under the filters ("Drivers (*.jar)") and always as all files. The
    // focus goes back to where it was.
    void pathControlStartSelection(PathControl* control, bool canSelectFolder,
                                   const QStringList& nameFilters = {});

    // Connects the page's callbacks (either may be absent) to the record's reports.
    void setupModelCallbacks(const std::shared_ptr<InstallationModel>& installationModel,
                             TextBlock progressBlock, ErrorBlock finishBlock);

protected:
    // Builds the page's controls from its form.
    virtual void loadView() {}
    virtual void viewDidLoad() {}
    void changeEvent(QEvent* event) override;

private:
    friend class InstallatorNavigationController;
    void addToParentViewController(InstallatorNavigationController* parent);
    void removeFromParentViewController();
    void alignTextsToTheLayout();

    bool viewLoaded_ = false;
    // The frame, held as a widget: it is declared after the pages.
    QPointer<QWidget> parentViewController_;
};
