#pragma once

#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationOutcome.h"
#include "InstallationModel/SettingsValidation.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class BaseViewController;
class FieldHint;
class InstallationLog;
class PathControl;
class QThread;
class QWidget;

// What the two settings pages share when they take their values and start an installation.
namespace page_installation {

// The path of an enabled control that has an address; absent otherwise.
Text enabledPath(const PathControl* control);
// No control of the page's window keeps the keyboard focus, so typed text is taken.
void endEditing(QWidget* page);

// Under each of the fields, the hint for its first refusal once the user has touched the field;
// else its warning, which keeps nothing from going on; no hint otherwise.
void showHints(const std::vector<settings_validation::Refusal>& found,
               std::initializer_list<settings_validation::Field> fields,
               const std::set<settings_validation::Field>& touched,
               const std::function<FieldHint*(settings_validation::Field)>& hintFor,
               const std::function<QString(const settings_validation::Refusal&)>& hintText,
               const std::vector<settings_validation::Warning>& warnings = {});

// One installation as the page that started it sees it. Main thread only.
struct Run {
    Run();
    // A run still going is undone, as a signal would, and its worker waited for, never left.
    // The frame's exit waits for the worker's end first, with the window responsive; this is
    // for any other end of the page.
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The one thread the installation runs on.
    std::unique_ptr<QThread> worker;
    std::weak_ptr<InstallationModel> model;
    std::shared_ptr<InstallationLog> log;
    // The run has ended: Finish is offered, unless it can be mended.
    bool ended = false;
    // It changed nothing, or brought the earlier installation back: the fields come back for
    // another run.
    bool mendable = false;
    std::optional<InstallationOutcome> outcome;
    std::optional<QString> savedLogPath;
};

// A record for another run after a mendable one: the same settings, fresh flags.
std::shared_ptr<InstallationModel> renewedRecord(const std::shared_ptr<InstallationModel>& ended);
// Whether the outcome's reason is about the port, the field a corrected run then needs first.
bool namesThePort(const InstallationOutcome& outcome);
// Whether another run can follow: nothing was changed, or the earlier installation is back.
bool canBeMended(const InstallationOutcome& outcome);

// When the agent registered now runs from another folder, asks whether to replace that
// registration; true when there is none or the user agreed (the record may then replace it).
bool confirmReplacingRegistration(const std::shared_ptr<InstallationModel>& installationModel);

// Puts the page's callbacks on the record (log, steps, outcome and button refresh, all on the
// main queue and only while the page exists), refreshes the buttons and starts both halves of
// the installation with the flag. The returned run is the page's to keep.
std::shared_ptr<Run> start(BaseViewController* page,
                           const std::shared_ptr<InstallationModel>& installationModel,
                           bool includeReplacingArguments);

} // namespace page_installation
