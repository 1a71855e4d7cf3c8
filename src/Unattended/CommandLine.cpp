/*
 * Turns the program's arguments into one run without a window, or tells the caller to open the
 * wizard. runCommandLine sorts out who handles the arguments, run has parseOptions fill an
 * Options, and runMode hands that to the status, uninstall, check or install code. parseOptions
 * refuses combinations that no mode takes, so the later code relies on it, for example when it
 * dereferences the settings path. An installation reads its settings and passwords first, then
 * runs the engine while a second thread asks for the Java compiler, and at the end saves the log
 * and writes the result file. The exit status comes from the mode that ran, unless the result file
 * could not be written, which replaces it.
 */
#include "CommandLine.h"

#include "Check.h"
#include "InstallationModel/InstallationLog.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationRun.h"
#include "InstallationModel/ReportTexts.h"
#include "InstallationModel/SettingsValidation.h"
#include "Platform/Bundle.h"
#include "Platform/Display.h"
#include "Platform/FileManager.h"
#include "Platform/Interruption.h"
#include "Platform/UserLock.h"
#include "ResultJson.h"
#include "SettingsFile.h"
#include "Status.h"
#include "Uninstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#ifndef INSTALLER_VERSION
// Used when the build defines no version of its own. It is shown by --version and in the first
// line of an installation's log.
#define INSTALLER_VERSION "0"
#endif

namespace unattended {

namespace {

// valueOption and secondsOption hand out pointers to these strings, so they have to be objects
// that live as long as the program, not temporaries made where they are compared.
const QString optionUnattended = QStringLiteral("--unattended");
const QString optionAcceptLicense = QStringLiteral("--accept-license");
const QString optionSettings = QStringLiteral("--settings");
const QString optionKeepOldSettings = QStringLiteral("--keep-old-settings");
const QString optionHelp = QStringLiteral("--help");
const QString optionVersion = QStringLiteral("--version");
const QString optionUninstall = QStringLiteral("--uninstall");
const QString optionInstallationFolder = QStringLiteral("--installation-folder");
const QString optionPurge = QStringLiteral("--purge");
const QString optionCheck = QStringLiteral("--check");
const QString optionForce = QStringLiteral("--force");
const QString optionResultJson = QStringLiteral("--result-json");
const QString optionWait = QStringLiteral("--wait");
const QString optionSettle = QStringLiteral("--settle");
const QString optionReplaceRegistration = QStringLiteral("--replace-registration");
const QString optionStatus = QStringLiteral("--status");
const QString optionEnableLinger = QStringLiteral("--enable-linger");

// The name the messages and --help start with.
QString invokedName(const QString& programName) {
    // The name is empty when the process was started without even its own name in argv; the name
    // the build gives the executable stands in for it.
    return programName.isEmpty() ? QStringLiteral(INSTALLER_EXECUTABLE_NAME) : programName;
}

QString installerName() {
    return platform::Bundle::mainBundle()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
        .value_or(QStringLiteral("Brellix Agent Installer"));
}

// What parseOptions gathered. Plain flags may be repeated without effect, while the optional
// fields tell "not given" apart from a value, which is how a second --settings is noticed.
struct Options {
    bool unattended = false;
    bool acceptLicense = false;
    bool keepOldSettings = false;
    bool help = false;
    bool version = false;
    bool replaceRegistration = false;
    // usageText writes this default and the one of settleSeconds out as 30 and 5, so a change here
    // needs the same change there. parseOptions keeps given values within 0 to 9999.
    int waitSeconds = 30;
    int settleSeconds = 5;
    // Holds a path whenever parseOptions lets an installation or a check through; install and
    // runMode dereference it without asking again.
    std::optional<QString> settings;
    bool uninstall = false;
    // Passed on as it is, absent included, to the uninstall and status code. An installation takes
    // its folder from the settings file instead, so misplacedOption refuses this option there.
    std::optional<QString> installationFolder;
    bool purge = false;
    bool check = false;
    bool force = false;
    std::optional<QString> resultJson;
    bool status = false;
    bool enableLinger = false;
};

// A matched option, the place its value goes to and the words for "needs ..." in the refusal. A
// null option means no match. parseOptions unpacks the three fields by position, so their order
// matters.
struct ValueOption {
    const QString* option = nullptr;
    std::optional<QString>* target = nullptr;
    const char* what = "";
};

// The options that take a value, as "--option VALUE" or "--option=VALUE".
ValueOption valueOption(const QString& argument, Options& options) {
    // The targets point into the caller's Options, so the result may be used no longer than that
    // object. The descriptions are only marked for translation here; parseOptions translates the
    // one it needs when it refuses an empty value.
    const ValueOption all[] = {
        {&optionSettings, &options.settings,
         QT_TRANSLATE_NOOP("CommandLine", "the path of a settings file")},
        {&optionInstallationFolder, &options.installationFolder,
         QT_TRANSLATE_NOOP("CommandLine", "the installation folder")},
        {&optionResultJson, &options.resultJson,
         QT_TRANSLATE_NOOP("CommandLine", "the path of the result file")},
    };
    // The "=" is part of the prefix compared, so "--settings=a" matches and "--settingsfile" does
    // not; the latter ends up as an unknown option.
    for (const ValueOption& candidate : all)
        if (argument == *candidate.option ||
            argument.startsWith(*candidate.option + QLatin1Char('=')))
            return candidate;
    return {};
}

// The options that take a number of seconds.
std::pair<const QString*, int*> secondsOption(const QString& argument, Options& options) {
    // Kept apart from valueOption because the targets are plain numbers with defaults: there is no
    // "not given" state, so a repeated --wait is not refused and the last one counts.
    for (const auto& [option, target] :
         {std::pair{&optionWait, &options.waitSeconds}, {&optionSettle, &options.settleSeconds}})
        if (argument == *option || argument.startsWith(*option + QLatin1Char('=')))
            return {option, target};
    return {nullptr, nullptr};
}

// Options that the chosen mode does not take; empty when there is none.
QString misplacedOption(const Options& options) {
    // The modes are tested in the order in which runMode picks them, --status first. That makes
    // this the one place where --status together with --uninstall is refused, since the
    // --uninstall branch below does not look at it.
    if (options.status) {
        if (options.uninstall || options.unattended || options.settings || options.check ||
            options.force || options.keepOldSettings || options.acceptLicense ||
            options.replaceRegistration || options.purge || options.enableLinger)
            return QCoreApplication::translate(
                "CommandLine", "--status takes only --installation-folder and --result-json");
        return QString();
    }
    // --purge and --result-json belong to this mode, so they are left out of the test rather than
    // forgotten.
    if (options.uninstall) {
        if (options.unattended || options.settings || options.check || options.force ||
            options.keepOldSettings || options.acceptLicense || options.replaceRegistration ||
            options.enableLinger)
            return QCoreApplication::translate(
                "CommandLine", "--uninstall takes only --installation-folder, --purge and "
                               "--result-json");
        return QString();
    }
    // Neither --status nor --uninstall was given once this line is reached, so what follows judges
    // an installation or a check.
    if (options.installationFolder || options.purge)
        return QCoreApplication::translate(
            "CommandLine", "--installation-folder and --purge are only taken with "
                           "--uninstall, --installation-folder also with --status (the "
                           "installation folder of an installation is the settings file's "
                           "installation.folder)");
    if (options.check && options.force)
        return QCoreApplication::translate("CommandLine",
                                           "--check changes nothing: --force is not taken with it");
    // Lingering concerns an agent that has just been registered. A check registers nothing, and
    // without --unattended there is no installation, so both cases are refused.
    if (options.enableLinger && (options.check || !options.unattended))
        return QCoreApplication::translate(
            "CommandLine", "--enable-linger is only taken with an installation (--unattended "
                           "without --check)");
    if ((options.check || options.force || options.resultJson) && !options.unattended)
        return QCoreApplication::translate(
            "CommandLine", "--check, --force and --result-json are only taken with "
                           "--unattended, --result-json also with --uninstall and --status");
    return QString();
}

// Absent, with the reason, when the command line cannot be used.
std::optional<Options> parseOptions(const QStringList& arguments, QString* problem) {
    // One pass over the arguments collects the options, and the rules between them are applied
    // afterwards, because the option that chooses the mode may stand behind the ones that depend
    // on it. The first problem found ends the parsing.
    Options options;
    // Set by "--". Since the installer takes no operands, anything behind it is refused even when
    // it looks like an option: "-- --check" gives an unexpected argument "--check".
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A reference to the option itself: it stays on the option when a branch below moves i on
        // to take the following argument as the value.
        const QString& argument = arguments.at(i);
        // The installer takes no operands: whatever is not an option is refused as such.
        if (optionsEnded || argument.isEmpty() || !argument.startsWith(QLatin1Char('-')) ||
            argument == u"-") {
            *problem = QCoreApplication::translate("CommandLine", "unexpected argument \"%1\"")
                           .arg(argument);
            return std::nullopt;
        }
        if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == optionUnattended) {
            options.unattended = true;
        } else if (argument == optionAcceptLicense) {
            options.acceptLicense = true;
        } else if (argument == optionKeepOldSettings) {
            options.keepOldSettings = true;
        } else if (argument == optionHelp || argument == u"-h") {
            options.help = true;
        } else if (argument == optionVersion) {
            options.version = true;
        } else if (argument == optionReplaceRegistration) {
            options.replaceRegistration = true;
        } else if (const auto [timeOption, seconds] = secondsOption(argument, options);
                   timeOption) {
            // Both spellings end in the same string: "--wait 30" takes the next argument,
            // "--wait=30" the text behind the six characters of the option and the "=". A missing
            // next argument gives an empty value, which is refused below.
            const QString value = argument == *timeOption
                                      ? (i + 1 < arguments.size() ? arguments.at(++i) : QString())
                                      : argument.mid(timeOption->size() + 1);
            // Checked character by character, because toInt would also take a sign or surrounding
            // blanks. Comparing with 0 to 9 leaves out the digits of other scripts too, so "+5" is
            // refused.
            bool isNumber = !value.isEmpty();
            for (const QChar c : value)
                isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // Four characters are the limit, so the conversion below cannot overflow: "9999"
            // passes, "10000" does not. Leading zeros count as characters, so "0030" is 30 and
            // "00030" is refused.
            if (!isNumber || value.size() > 4) {
                *problem = QCoreApplication::translate(
                               "CommandLine", "%1 needs a number of seconds from 0 to 9999")
                               .arg(*timeOption);
                return std::nullopt;
            }
            *seconds = value.toInt();
        } else if (argument == optionEnableLinger) {
            options.enableLinger = true;
        } else if (argument == optionStatus) {
            options.status = true;
        } else if (argument == optionUninstall) {
            options.uninstall = true;
        } else if (argument == optionPurge) {
            options.purge = true;
        } else if (argument == optionCheck) {
            options.check = true;
        } else if (argument == optionForce) {
            options.force = true;
        } else if (const auto [option, target, what] = valueOption(argument, options); option) {
            // Refused even when both values are the same; letting one of two settings files win
            // silently would install something the caller may not have meant.
            if (*target) {
                *problem =
                    QCoreApplication::translate("CommandLine", "%1 is given twice").arg(*option);
                return std::nullopt;
            }
            QString value;
            if (argument == *option) {
                // The next argument is taken whatever it begins with. This is how "--result-json
                // -" works, although a "-" standing by itself is refused at the top of the loop.
                if (i + 1 < arguments.size())
                    value = arguments.at(++i);
            } else {
                value = argument.mid(option->size() + 1);
            }
            // Catches an option at the end of the line and the "--settings=" spelling alike: both
            // leave the value empty.
            if (value.isEmpty()) {
                *problem = QCoreApplication::translate("CommandLine", "%1 needs %2")
                               .arg(*option, QCoreApplication::translate("CommandLine", what));
                return std::nullopt;
            }
            *target = value;
        } else {
            *problem =
                QCoreApplication::translate("CommandLine", "unknown option \"%1\"").arg(argument);
            return std::nullopt;
        }
    }
    // Comes before the rules between options, so that "--help --purge" shows the help instead of a
    // refusal. An unknown option has already been refused in the loop, even beside --help.
    if (options.help || options.version)
        return options;
    if (const QString wrong = misplacedOption(options); !wrong.isEmpty()) {
        *problem = wrong;
        return std::nullopt;
    }
    // Neither mode installs anything, so the licence and the settings file asked for below do not
    // concern them.
    if (options.uninstall || options.status)
        return options;
    // With --status and --uninstall gone and the misplaced options refused, what is left without
    // --unattended is a command line that names no mode.
    if (!options.unattended) {
        *problem = QCoreApplication::translate(
            "CommandLine", "--accept-license, --settings and --keep-old-settings are only "
                           "taken with --unattended");
        return std::nullopt;
    }
    // A check changes nothing, so it needs no licence.
    if (!options.acceptLicense && !options.check) {
        *problem = QCoreApplication::translate(
            "CommandLine",
            "--unattended needs --accept-license: the licence agreement that the wizard "
            "shows on its first page must be accepted");
        return std::nullopt;
    }
    // A check needs the settings file as well. This test is what allows install and runMode to use
    // the path directly.
    if (!options.settings) {
        *problem = QCoreApplication::translate("CommandLine", "--unattended needs --settings FILE");
        return std::nullopt;
    }
    return options;
}

// Maps the engine's outcome to the process's exit status. Both kinds of failure give the same
// number, so whether the earlier installation was restored cannot be told from the status alone.
int exitStatusFor(InstallationOutcome::Status status) {
    switch (status) {
    case InstallationOutcome::Status::Completed:
        return Completed;
    case InstallationOutcome::Status::InstalledNotRegistered:
        return InstalledNotRegistered;
    case InstallationOutcome::Status::InstalledNotVerified:
        return InstalledNotVerified;
    case InstallationOutcome::Status::Refused:
        return InvalidSettings;
    case InstallationOutcome::Status::UnsupportedJava:
        return UnsupportedJava;
    case InstallationOutcome::Status::Interrupted:
        return Interrupted;
    case InstallationOutcome::Status::FailedRestored:
    case InstallationOutcome::Status::Failed:
        return InstallationFailed;
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so that
    // a compiler can warn about an enumerator added without a case.
    return InstallationFailed;
}

// The result file of an installation that ended before the engine ran.
void writeEarlyResult(const Options& options, int status, const QString& outcome,
                      const QString& reason, const QString& installationFolder, Console& console) {
    // Leaves out the steps and the log path, as there are none to report. It also serves the case
    // where the engine was started but the Java answer ended the installation.
    RunResult result;
    result.mode = QStringLiteral("install");
    result.outcome = outcome;
    result.exitStatus = status;
    result.installationFolder = installationFolder;
    result.reason = reason;
    writeRequestedResult(options.resultJson, result, console.err);
}

// Goes through its stages in an order that matters: what can be refused from the settings file
// comes first, then the passwords, then the engine, and the log and result last. Every way out
// writes the requested result file, with the same status that is returned.
int install(const Options& options, Console& console) {
    const QString settingsPath = *options.settings;
    const QString fileName = QFileInfo(settingsPath).fileName();
    QString problem;
    const std::optional<QByteArray> contents = readSettingsFile(settingsPath, &problem);
    if (!contents) {
        console.err(problem);
        writeEarlyResult(options, InvalidSettings, QStringLiteral("invalid"), problem,
                         defaultInstallationFolder(), console);
        return InvalidSettings;
    }
    const SettingsFile file = SettingsFile::parse(*contents);
    // Worked out before the plan, since a refused plan has no folder to name and the result file
    // should still tell which one was meant.
    const QString givenFolder =
        file.value(keys::installationFolder).value_or(defaultInstallationFolder());

    std::vector<Refusal> refusals;
    const std::optional<InstallationPlan> plan = makePlan(file, options.keepOldSettings, &refusals);
    if (!plan) {
        // All refusals are printed, so that a user can mend the file in one go; the result file's
        // reason carries just the first.
        for (const Refusal& refusal : refusals)
            console.err(refusal.text(fileName));
        console.err(QCoreApplication::translate("CommandLine", "Nothing was installed."));
        writeEarlyResult(options, InvalidSettings, QStringLiteral("invalid"),
                         refusals.empty() ? QString() : refusals.front().text(fileName),
                         givenFolder, console);
        return InvalidSettings;
    }
    // Warnings go to the error output and do not stop the installation.
    for (const settings_validation::Warning& warning :
         settings_validation::privacyFolderWarnings(plan->settings))
        console.err(warning.text);
    if (!plan->ignoredKeys.isEmpty())
        console.err(QCoreApplication::translate(
                        "CommandLine",
                        "With --keep-old-settings the installed agent settings file is kept; "
                        "these keys are not used: %1")
                        .arg(plan->ignoredKeys.join(QStringLiteral(", "))));

    std::optional<QString> trustStorePassword;
    std::optional<QString> keyStorePassword;
    // Asked for after the plan was accepted, so a wrong settings file is refused without waiting
    // for input.
    if (plan->needsPasswords()) {
        // The trust store password is read first and the key store password second. Programs that
        // pipe the two lines in depend on this order, and so do the line numbers in the refusals
        // below.
        trustStorePassword = console.readPassword(
            QCoreApplication::translate("CommandLine", "Trust store password: "));
        keyStorePassword = console.readPassword(
            QCoreApplication::translate("CommandLine", "Key store password: "));
        // Keeps its %1 for the line number, which is filled in for each refusal. At a terminal
        // there are no lines to count and the text stays empty.
        const QString source =
            console.inputIsTerminal
                ? QString()
                : QCoreApplication::translate("CommandLine", " (line %1 of standard input)");
        QString firstRefusal;
        for (const Refusal& refusal : checkPasswords(trustStorePassword, keyStorePassword)) {
            const bool first = refusal.key == u"trust store password";
            const QString text =
                QStringLiteral("%1%2: %3")
                    .arg(refusal.key, source.isEmpty() ? source : source.arg(first ? 1 : 2),
                         refusal.reason);
            console.err(text);
            if (firstRefusal.isEmpty())
                firstRefusal = text;
        }
        // Checked behind the loop, so that problems with both passwords are shown before the
        // installation is given up.
        if (!firstRefusal.isEmpty()) {
            console.err(QCoreApplication::translate("CommandLine", "Nothing was installed."));
            writeEarlyResult(options, InvalidSettings, QStringLiteral("invalid"), firstRefusal,
                             plan->installationFolder, console);
            return InvalidSettings;
        }
    }

    // The Java compiler is asked beside the installation's first checks, which change nothing:
    // the run waits for its answer before it changes, refuses or reports anything, so that an
    // unusable Java still ends the installation first and alone.
    std::optional<InstallationModel::JavacCheck> javacCheck;
    // The thread writes into a local of this function and must be joined before it goes out of
    // scope, or the process is terminated. Do not add a return between here and the call of
    // javac() that follows runInstallation.
    std::thread javacQuery([&javacCheck] { javacCheck = InstallationModel::checkJavac(); });
    // Waits for the thread the first time and just gives the answer after that, as a joined thread
    // is no longer joinable. javacCheck may be read only through this: before the join it can
    // still be empty or being written.
    const auto javac = [&javacQuery, &javacCheck] {
        if (javacQuery.joinable())
            javacQuery.join();
        return *javacCheck;
    };

    InstallationRequest request;
    request.settings = plan->settings;
    // The passwords are put into the request's own copy of the settings; the plan stays without
    // them.
    if (plan->needsPasswords()) {
        request.settings.trustStorePasswordValue = trustStorePassword;
        request.settings.keyStorePasswordValue = keyStorePassword;
    }
    // With --keep-old-settings the installed agent settings file stays, so the engine is told not
    // to apply the ones in the request.
    request.applySettings = !plan->keepOldSettings;
    request.waitSeconds = options.waitSeconds;
    request.settleSeconds = options.settleSeconds;
    request.allowsReplacingRegistration = options.replaceRegistration;

    // The terminal and the saved log see the same lines; the steps get their times.
    class Reporter : public InstallationReporter {
    public:
        // Holds references only: the log, the step times and the console have to outlive the
        // reporter, which is why they are declared before it.
        Reporter(InstallationLog& log, StepTimes& steps, Console& console)
            : log_(log), steps_(steps), console_(console) {}
        void progress(const QString& text) override {
            // The terminal shows what the log returned, not the text passed in, so the two cannot
            // drift apart. Where the log returns nothing, nothing is printed.
            const QString kept = log_.append(text);
            // Each print is a line of its own already.
            if (!kept.isEmpty())
                console_.out(kept.endsWith(QLatin1Char('\n')) ? kept.chopped(1) : kept);
        }
        // The step lines go into the saved log too.
        void step(InstallationStep step) override {
            // The step is timed from before its line is written.
            steps_.begin(step);
            progress(QStringLiteral("[%1/%2] %3")
                         .arg(QString::number(installationStepNumber(step)),
                              QString::number(installationStepCount), installationStepName(step)));
        }
        // A signal only becomes a flag that the engine can ask for here; the reporter itself ends
        // nothing.
        bool interrupted() const override { return platform::SignalInterruption::received(); }

    private:
        InstallationLog& log_;
        StepTimes& steps_;
        Console& console_;
    };
    InstallationLog log;
    StepTimes steps;
    Reporter reporter(log, steps, console);
    // Holds the engine back until the Java answer is in. The opening line is printed only after a
    // usable answer, so an unusable Java is not preceded by a line announcing an installation. It
    // refers to this function's locals, so the request must not be kept beyond it.
    request.proceeds = [&] {
        if (javac() != InstallationModel::JavacCheck::Supported)
            return false;
        reporter.progress(
            QCoreApplication::translate("CommandLine", "%1 %2: unattended installation into %3%4")
                .arg(installerName(), QStringLiteral(INSTALLER_VERSION), plan->installationFolder,
                     plan->keepOldSettings ? QCoreApplication::translate(
                                                 "CommandLine", ", keeping the installed settings")
                                           : QString()));
        return true;
    };

    // From here a signal undoes the run instead of ending the process in the middle of it; the
    // log and the result are still written.
    const platform::SignalInterruption signals;
    const InstallationOutcome ended = runInstallation(request, reporter);
    // Asked again even if the engine never called proceeds, for instance because it ended before
    // that: this call then joins the thread. An unusable Java takes precedence over whatever
    // outcome the engine returned.
    if (const InstallationModel::JavacCheck answer = javac();
        answer != InstallationModel::JavacCheck::Supported) {
        // Without a JDK there is no version to call unsupported (macOS's javac stub).
        const QString javaProblem =
            answer == InstallationModel::JavacCheck::Missing
                ? QCoreApplication::translate("CommandLine", "No JDK installed")
                : QCoreApplication::translate("CommandLine", "Unsupported Java version");
        console.err(javaProblem);
        // The required version and the download address come from the bundle's information.
        // Without a version the message shows "?", and without an address the brackets are left
        // out.
        const auto minimum = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("MinJavacVersion"));
        const auto download = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("JavaDownloadURL"));
        console.err(
            QCoreApplication::translate(
                "CommandLine", "The agent needs a Java Development Kit of version %1 or later%2.")
                .arg(minimum.value_or(QStringLiteral("?")),
                     download ? QStringLiteral(" (%1)").arg(*download) : QString()));
        // This way out saves no installation log and reports no steps.
        writeEarlyResult(options, UnsupportedJava, QStringLiteral("unsupported-java"), javaProblem,
                         plan->installationFolder, console);
        return UnsupportedJava;
    }
    // Ends the timing before the lingering question and the saving of the log, so that neither is
    // counted into the last step.
    steps.end();
    const int status = exitStatusFor(ended.status);
    // Registered: whether the agent outlives the user's sessions, asked for with --enable-linger.
    std::optional<platform::Lingering> lingering;
    if (ended.status == InstallationOutcome::Status::Completed ||
        ended.status == InstallationOutcome::Status::InstalledNotVerified) {
        // Called without --enable-linger as well, with false, so the user learns either way what
        // becomes of the agent at logout. For other outcomes lingering stays absent, in the result
        // file too.
        lingering = agentLingering(options.enableLinger);
        // Goes through the reporter, and before the log is saved, so these lines are in the saved
        // log as well.
        for (const QString& line : lingeringLines(*lingering, options.enableLinger))
            reporter.progress(line);
    }

    QString saveProblem;
    // The folder in the settings handed to the engine comes first, the plan's when they name none.
    // The log and the result file then speak of the same folder.
    const QString folder = request.settings.installationPath.value_or(plan->installationFolder);
    // Where the installation folder cannot be written, the user's state folder keeps it.
    const std::optional<QString> saved = log.saveInFolderOrUserState(folder, &saveProblem);
    // The path is printed straight to the console because the log is already written. A log that
    // could not be saved is reported but leaves the exit status as it is.
    if (saved)
        console.out(QCoreApplication::translate("CommandLine", "Installation log: %1").arg(*saved));
    else
        console.err(
            QCoreApplication::translate("CommandLine", "The installation log was not saved: %1")
                .arg(saveProblem));
    RunResult result =
        installationResult(status, ended, steps.steps(), folder, saved.value_or(QString()));
    result.lingering = lingering;
    writeRequestedResult(options.resultJson, result, console.err);
    // The text ends in a line break of its own and the console adds one, so the last character is
    // dropped.
    if (ended.succeeded())
        console.out(report_texts::agentInstructions().chopped(1));
    return status;
}

} // namespace

// Decides only who handles the arguments, not whether they are valid: one match at any position is
// enough. "--version=1" counts as a request and is then refused by parseOptions as an unknown
// option.
bool isCommandLineRequest(const QStringList& arguments) {
    const QString options[] = {optionUnattended, optionAcceptLicense,
                               optionSettings,   optionKeepOldSettings,
                               optionHelp,       optionVersion,
                               optionUninstall,  optionInstallationFolder,
                               optionPurge,      optionCheck,
                               optionForce,      optionResultJson,
                               optionWait,       optionReplaceRegistration};
    for (const QString& argument : arguments) {
        if (argument == u"-h")
            return true;
        for (const QString& option : options)
            if (argument == option || argument.startsWith(option + QLatin1Char('=')))
                return true;
    }
    return false;
}

bool hasDisplay() {
    // Set but unreachable is no display: Qt would abort trying to open it.
    return platform::displayOpens();
}

// Can be called before an application object exists: translate is static and then gives the text
// as written here. The caller adds the line break.
QString noDisplayText(const QString& programName) {
    return QCoreApplication::translate(
               "CommandLine",
               "%1: there is no display for the installation wizard: run with "
               "--unattended to install without one, or with --help for the options.")
        .arg(invokedName(programName));
}

QString versionText() {
    return QStringLiteral("%1 %2").arg(installerName(), QStringLiteral(INSTALLER_VERSION));
}

// The defaults, limits and exit statuses in these texts are typed out, not taken from the code, so
// they have to be changed along with it. The %1 in the usage part is the program's name, which arg
// puts in at each place; in the options and settings parts it is the default installation folder.
QString usageText(const QString& programName) {
    // In parts, so that a translator sees one paragraph at a time.
    const QString folder = defaultInstallationFolder();
    const QString usage =
        QCoreApplication::translate(
            "CommandLine",
            "Usage:\n"
            "  %1                  open the installation wizard\n"
            "  %1 --unattended --accept-license --settings FILE [--keep-old-settings]\n"
            "        [--wait SECONDS] [--settle SECONDS] [--replace-registration] [--force]\n"
            "        [--enable-linger] [--result-json FILE]\n"
            "  %1 --unattended --check --settings FILE [--keep-old-settings]\n"
            "        [--result-json FILE]\n"
            "  %1 --uninstall [--installation-folder DIR] [--purge] [--result-json FILE]\n"
            "  %1 --status [--installation-folder DIR] [--result-json FILE]\n"
            "  %1 --help | --version\n")
            .arg(invokedName(programName));
    const QString options =
        QCoreApplication::translate(
            "CommandLine",
            "Options:\n"
            "  --unattended         install the agent with no window (no display needed)\n"
            "  --accept-license     accept the licence agreement that the wizard shows on its\n"
            "                       first page; required with --unattended\n"
            "  --settings FILE      the settings of the installation (see below)\n"
            "  --keep-old-settings  reinstall into a folder that holds the agent and keep its\n"
            "                       settings file as it is (the wizard's \"Replace (Keep Old\n"
            "                       Settings)\"); only installation.folder and agent.name are "
            "used\n"
            "  --force              install even when nothing would change; without it an\n"
            "                       installation whose --check answers 0 does nothing and\n"
            "                       says \"Nothing to change\"\n"
            "  --check              change nothing; exit status 0 when the agent is installed\n"
            "                       in the folder with exactly these settings (its agent\n"
            "                       settings file, drivers, files and registration) and\n"
            "                       answers on its port, 10 otherwise, listing each change on\n"
            "                       a line \"Would change: ...\". Passwords cannot be compared\n"
            "                       and are not read (the agent keeps them in its own\n"
            "                       store): give --force to hand over new ones. The agent's\n"
            "                       name is compared with the one in that store. Needs no\n"
            "                       --accept-license.\n"
            "  --uninstall          stop the agent, remove its registration, the files the\n"
            "                       installer deployed and the agent's store of imported\n"
            "                       values (it holds the passwords); Archive/ and the saved\n"
            "                       installation logs stay, and so does everything else in\n"
            "                       the folder. A failure leaves the installation as it was.\n"
            "  --status             whether the agent of the folder is registered, runs (its\n"
            "                       main process, since when) and answers on its port, with\n"
            "                       the service manager's state and where the agent's output\n"
            "                       goes; changes nothing\n"
            "  --installation-folder DIR\n"
            "                       the folder to uninstall from or to tell the status of\n"
            "                       (default: \"%1\")\n"
            "  --purge              with --uninstall: remove Archive/ and the saved logs too\n"
            "  --result-json FILE   write the outcome as JSON (also when the run fails): mode,\n"
            "                       outcome, exitStatus, steps with start and durationMs,\n"
            "                       installationFolder, port, registration, agentPid, logPath,\n"
            "                       reason, and changes (check) or removed and kept\n"
            "                       (uninstall). It never holds a password. \"-\" is standard\n"
            "                       output; a device or FIFO is written into, never replaced.\n"
            "  --wait SECONDS       how long to wait for the registered agent to answer on its\n"
            "                       port (default: 30); 0: do not wait, the outcome is then\n"
            "                       \"installed, not verified\" (exit status 5)\n"
            "  --settle SECONDS     how long after its first answer the same agent process\n"
            "                       must keep running and answering (default: 5); a restart\n"
            "                       or a silence in that time fails the installation\n"
            "  --replace-registration\n"
            "                       replace the registration of an agent installed in another\n"
            "                       folder (that agent then stops)\n"
            "  --enable-linger      Linux: after registering, ask logind to keep the user's\n"
            "                       service manager, and the agent with it, running after the\n"
            "                       user's last session ends and to start it at boot\n"
            "                       (\"loginctl enable-linger\"); logind's answer is printed.\n"
            "                       Without lingering the agent stops at logout and does not\n"
            "                       start at boot; the installation says so.\n"
            "  --help               show this text\n"
            "  --version            show the version\n")
            .arg(folder);
    const QString settings =
        QCoreApplication::translate(
            "CommandLine",
            "The settings file holds key=value lines in UTF-8; lines starting with \"#\" are\n"
            "comments, blanks around keys and values are dropped; at most 1 MiB. A key left\n"
            "out keeps the value of the installation already in the folder; a first\n"
            "installation must give the port.\n"
            "  installation.folder  the folder to install into (default: \"%1\")\n"
            "  port                 the port the agent listens on, 1 to 65535 in plain digits\n"
            "  vendor               Oracle, Teradata, Netezza, Greenplum, Vertica or\n"
            "                       MS SQL Server (or its key SQLSERVER)\n"
            "  kestrune.driver      the Kestrune driver file (required)\n"
            "  driver.1             the vendor's driver file (required)\n"
            "  driver.2             Teradata's second driver file (required for Teradata only)\n"
            "  working.folder       the agent's working folder\n"
            "  ssl                  on or off (default: on)\n"
            "  truststore           the trust store file (required with ssl on)\n"
            "  keystore             the key store file (required with ssl on)\n"
            "  certificate.name     the certificate's name (required with ssl on)\n"
            "  agent.name           the agent's name; leave it out for an agent without a name\n"
            "Every path is absolute. Passwords are never taken from the command line or the\n"
            "settings file: with ssl on, the trust store password and then the key store\n"
            "password are read from standard input, one a line, or asked for without echo\n"
            "when standard input is a terminal.\n")
            .arg(folder);
    const QString output = QCoreApplication::translate(
        "CommandLine",
        "The progress goes to standard output; the installation log is saved into the\n"
        "installation folder as \"Installation log <date> <time>.log\".\n");
    // These numbers have to agree with the constants that exitStatusFor and the modes return.
    // Scripts act on them, so an existing number should keep its meaning.
    const QString status = QCoreApplication::translate(
        "CommandLine",
        "Exit status: 0 the installation, check or uninstall completed (the agent answers,\n"
        "or there was nothing to change); 1 it failed (the earlier installation is\n"
        "restored where there was one); 2 the command line or the settings are invalid,\n"
        "the installation was refused before it changed anything, or the folder holds no\n"
        "installation to uninstall; 3 the Java compiler or runtime is too old; 4 installed,\n"
        "but not registered: no service manager answers (start the agent with its\n"
        "StartAgent.sh); 5 installed and started with --wait 0, not verified; 6 the run\n"
        "ended but its --result-json file could not be written; 7 interrupted by SIGTERM,\n"
        "SIGINT or SIGHUP and undone (the earlier installation runs again); 10 --check:\n"
        "an installation would change something.\n"
        "--status answers as an init script's status does: 0 the agent runs and answers\n"
        "on its port; 3 it does not run; 4 no service manager answers, so nobody can\n"
        "tell; 150 it runs but does not answer on its port.\n");
    // Each part ends in a line break, so the extra one makes a blank line between two parts. run
    // drops the very last one before printing.
    return usage + QLatin1Char('\n') + options + QLatin1Char('\n') + settings + QLatin1Char('\n') +
           output + QLatin1Char('\n') + status;
}

namespace {

// Expects options that parseOptions accepted. The modes exclude one another by then, so the order
// of the tests does not hide a second mode.
int runMode(const Options& options, Console& console) {
    if (options.status)
        return runStatus({options.installationFolder, options.resultJson}, console);
    if (options.uninstall)
        return runUninstall({options.installationFolder, options.purge, options.resultJson},
                            console);
    // Must stay below the two branches above: with --status and --uninstall there is no settings
    // path to dereference.
    const CheckRequest check{*options.settings, options.keepOldSettings, options.resultJson};
    if (options.check)
        return runCheck(check, console);
    // An installation that would change nothing ends here, before a password is read. Invalid
    // settings give no status and print nothing at this point, so install runs and reports them
    // once.
    if (!options.force)
        if (const std::optional<int> status = skipUnchangedInstallation(check, console))
            return *status;
    return install(options, console);
}

} // namespace

// Returns the exit status and prints through the given console. A command line that cannot be used
// is answered with the reason and a hint at --help; no result file is written then, as there are
// no options to take its path from.
int run(const QStringList& arguments, Console& console) {
    QString problem;
    const std::optional<Options> options = parseOptions(arguments, &problem);
    if (!options) {
        const QString name = invokedName(console.programName);
        console.err(QStringLiteral("%1: %2").arg(name, problem));
        console.err(QCoreApplication::translate("CommandLine", "Run \"%1 --help\" for the options.")
                        .arg(name));
        return InvalidSettings;
    }
    if (options->help) {
        console.out(usageText(console.programName).chopped(1));
        return Completed;
    }
    if (options->version) {
        console.out(versionText());
        return Completed;
    }
    // Clears a failure left from before, so that the question after the run is about this run's
    // result file alone.
    takeResultFileFailure();
    // An installation that returned Completed still ends with ResultNotWritten when its result
    // file could not be written.
    const int status = runMode(*options, console);
    // The run's own outcome stands in the file's place: a program that waits for it must learn.
    return takeResultFileFailure() ? int(ResultNotWritten) : status;
}

} // namespace unattended

// When handled is set to true, the return value is the exit status. When it is false, the caller
// is to open the wizard, and the 0 returned says nothing about an outcome. A caller that does not
// care may pass null.
int runCommandLine(int argc, char** argv, bool* handled) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString programName =
        argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
    // Set at the start, so that the one path leading to the wizard is the only one that has to
    // change it.
    if (handled)
        *handled = true;
    // The display is tried only when nothing asks for the command-line mode, so an unattended run
    // does not depend on one.
    if (!unattended::isCommandLineRequest(arguments)) {
        if (unattended::hasDisplay()) {
            if (handled)
                *handled = false;
            return 0;
        }
        // Where no window opens, an unknown argument is refused here, with one line for both.
        if (!arguments.isEmpty())
            return refuseWizardArguments(argc, argv);
        // Qt would abort trying to open a window; one line says what to do instead.
        const QByteArray line = unattended::noDisplayText(programName).toUtf8() + '\n';
        // Written directly because neither the application nor the console has been set up on this
        // path. The bytes are UTF-8 whatever the locale.
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return unattended::InvalidSettings;
    }
    // QtCore only: the unattended mode runs where there is no display.
    std::optional<QCoreApplication> application;
    // QCoreApplication takes the count by reference and may change it, so it gets a copy that
    // lives as long as this function.
    int applicationArgc = argc;
    // There can be one application object in a process; where the caller has already made one,
    // that one is used.
    if (!QCoreApplication::instance())
        application.emplace(applicationArgc, argv);
    unattended::Console console = unattended::Console::standard();
    console.programName = programName;
    return unattended::run(arguments, console);
}

// For arguments that isCommandLineRequest did not recognise. They go through the ordinary parsing
// to get its usual message: "file.txt" is an unexpected argument, "--foo" an unknown option, and
// both end with InvalidSettings.
int refuseWizardArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::optional<QCoreApplication> application;
    int applicationArgc = argc;
    if (!QCoreApplication::instance())
        application.emplace(applicationArgc, argv);
    unattended::Console console = unattended::Console::standard();
    console.programName =
        argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
    // None of them is an option of the command-line mode: it refuses them.
    return unattended::run(arguments, console);
}
