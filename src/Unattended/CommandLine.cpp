#include "CommandLine.h"

#include "InstallationModel/InstallationLog.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/ReportTexts.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/UserLock.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <memory>
#include <mutex>

#ifndef INSTALLER_VERSION
#define INSTALLER_VERSION "0"
#endif

namespace unattended {

namespace {

const QString optionUnattended = QStringLiteral("--unattended");
const QString optionAcceptLicense = QStringLiteral("--accept-license");
const QString optionSettings = QStringLiteral("--settings");
const QString optionKeepOldSettings = QStringLiteral("--keep-old-settings");
const QString optionHelp = QStringLiteral("--help");
const QString optionVersion = QStringLiteral("--version");
const QString optionWait = QStringLiteral("--wait");
const QString optionReplaceRegistration = QStringLiteral("--replace-registration");

QString installerName() {
    return platform::Bundle::mainBundle()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
        .value_or(QStringLiteral("Brellix Agent Installer"));
}

struct Options {
    bool unattended = false;
    bool acceptLicense = false;
    bool keepOldSettings = false;
    bool help = false;
    bool version = false;
    bool replaceRegistration = false;
    int waitSeconds = 30;
    std::optional<QString> settings;
};

bool isOurOption(const QString& argument) {
    for (const QString& option : {optionUnattended, optionAcceptLicense, optionSettings,
                                  optionKeepOldSettings, optionHelp, optionVersion, optionWait,
                                  optionReplaceRegistration})
        if (argument == option || argument.startsWith(option + QLatin1Char('=')))
            return true;
    return argument == u"-h";
}

// Absent, with the reason, when the command line cannot be used.
std::optional<Options> parseOptions(const QStringList& arguments, QString* problem) {
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == optionUnattended) {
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
        } else if (argument == optionWait || argument.startsWith(optionWait + QLatin1Char('='))) {
            const QString value = argument == optionWait
                                      ? (i + 1 < arguments.size() ? arguments.at(++i) : QString())
                                      : argument.mid(optionWait.size() + 1);
            bool isNumber = !value.isEmpty();
            for (const QChar c : value)
                isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!isNumber || value.size() > 4) {
                *problem = QStringLiteral("--wait needs a number of seconds from 0 to 9999");
                return std::nullopt;
            }
            options.waitSeconds = value.toInt();
        } else if (argument == optionSettings ||
                   argument.startsWith(optionSettings + QLatin1Char('='))) {
            if (options.settings) {
                *problem = QStringLiteral("--settings is given twice");
                return std::nullopt;
            }
            if (argument == optionSettings) {
                if (i + 1 >= arguments.size()) {
                    *problem = QStringLiteral("--settings needs the path of a settings file");
                    return std::nullopt;
                }
                options.settings = arguments.at(++i);
            } else {
                options.settings = argument.mid(optionSettings.size() + 1);
            }
            if (options.settings->isEmpty()) {
                *problem = QStringLiteral("--settings needs the path of a settings file");
                return std::nullopt;
            }
        } else {
            *problem = QStringLiteral("unknown option \"%1\"").arg(argument);
            return std::nullopt;
        }
    }
    if (options.help || options.version)
        return options;
    if (!options.unattended) {
        *problem = QStringLiteral("--accept-license, --settings and --keep-old-settings are only "
                                  "taken with --unattended");
        return std::nullopt;
    }
    if (!options.acceptLicense) {
        *problem = QStringLiteral(
            "--unattended needs --accept-license: the licence agreement that the wizard "
            "shows on its first page must be accepted");
        return std::nullopt;
    }
    if (!options.settings) {
        *problem = QStringLiteral("--unattended needs --settings FILE");
        return std::nullopt;
    }
    return options;
}

// The record's outcome, handed over from the thread it ends on.
class OutcomeWait {
public:
    void set(const InstallationOutcome& outcome) {
        {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
        }
        changed_.notify_all();
    }
    InstallationOutcome wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return outcome_.has_value(); });
        return *outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<InstallationOutcome> outcome_;
};

int exitStatusFor(InstallationOutcome::Status status) {
    switch (status) {
    case InstallationOutcome::Status::Completed:
        return Completed;
    case InstallationOutcome::Status::InstalledNotRegistered:
        return InstalledNotRegistered;
    case InstallationOutcome::Status::Refused:
        return InvalidSettings;
    case InstallationOutcome::Status::UnsupportedJava:
        return UnsupportedJava;
    case InstallationOutcome::Status::FailedRestored:
    case InstallationOutcome::Status::Failed:
        return InstallationFailed;
    }
    return InstallationFailed;
}

int install(const Options& options, Console& console) {
    const QString settingsPath = *options.settings;
    const QString fileName = QFileInfo(settingsPath).fileName();
    QFile settingsFile(settingsPath);
    if (!settingsFile.open(QIODevice::ReadOnly)) {
        console.err(QStringLiteral("%1: the settings file cannot be read: %2")
                        .arg(settingsPath, settingsFile.errorString()));
        return InvalidSettings;
    }
    const SettingsFile file = SettingsFile::parse(settingsFile.readAll());
    settingsFile.close();

    std::vector<Refusal> refusals;
    const std::optional<InstallationPlan> plan = makePlan(file, options.keepOldSettings, &refusals);
    if (!plan) {
        for (const Refusal& refusal : refusals)
            console.err(refusal.text(fileName));
        console.err(QStringLiteral("Nothing was installed."));
        return InvalidSettings;
    }
    if (!plan->ignoredKeys.isEmpty())
        console.err(
            QStringLiteral("With --keep-old-settings the installed agent settings file is kept; "
                           "these keys are not used: %1")
                .arg(plan->ignoredKeys.join(QStringLiteral(", "))));

    // Shared with the callbacks, which may run on the record's threads a little longer.
    auto log = std::make_shared<InstallationLog>();
    std::optional<QString> trustStorePassword;
    std::optional<QString> keyStorePassword;
    if (plan->needsPasswords()) {
        trustStorePassword = console.readPassword(QStringLiteral("Trust store password: "));
        keyStorePassword = console.readPassword(QStringLiteral("Key store password: "));
        const QString source =
            console.inputIsTerminal ? QString() : QStringLiteral(" (line %1 of standard input)");
        bool refused = false;
        for (const Refusal& refusal : checkPasswords(trustStorePassword, keyStorePassword)) {
            const bool first = refusal.key == u"trust store password";
            console.err(QStringLiteral("%1%2: %3")
                            .arg(refusal.key, source.isEmpty() ? source : source.arg(first ? 1 : 2),
                                 refusal.reason));
            refused = true;
        }
        if (refused) {
            console.err(QStringLiteral("Nothing was installed."));
            return InvalidSettings;
        }
        log->addSecret(*trustStorePassword);
        log->addSecret(*keyStorePassword);
    }

    bool javacValid = false;
    InstallationModel::isJavacVersionValidWithFinishBlock(
        [&javacValid](bool valid) { javacValid = valid; });
    if (!javacValid) {
        console.err(QStringLiteral("Unsupported Java version"));
        const auto minimum = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("MinJavacVersion"));
        const auto download = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("JavaDownloadURL"));
        console.err(
            QStringLiteral("The agent needs a Java Development Kit of version %1 or later%2.")
                .arg(minimum.value_or(QStringLiteral("?")),
                     download ? QStringLiteral(" (%1)").arg(*download) : QString()));
        return UnsupportedJava;
    }

    const std::shared_ptr<InstallationModel> model = InstallationModel::create();
    plan->applyTo(*model);
    if (plan->needsPasswords()) {
        model->setTrustStorePasswordValue(trustStorePassword);
        model->setKeyStorePasswordValue(keyStorePassword);
    }

    model->setWaitSeconds(options.waitSeconds);
    model->setAllowsReplacingRegistration(options.replaceRegistration);
    auto outcome = std::make_shared<OutcomeWait>();
    auto report = [log, out = console.out](const QString& text) {
        const QString kept = log->append(text);
        // Each print is a line of its own already.
        if (!kept.isEmpty())
            out(kept.endsWith(QLatin1Char('\n')) ? kept.chopped(1) : kept);
    };
    model->setErrorBlock([report](const OptionalError& error) {
        if (error)
            report(error->localizedDescription);
    });
    model->setProgressBlock(report);
    model->setFinishBlock([report](const QString& text) { report(text); });
    model->setStepBlock([out = console.out](InstallationStep step) {
        out(QStringLiteral("[%1/%2] %3")
                .arg(QString::number(installationStepNumber(step)),
                     QString::number(installationStepCount), installationStepName(step)));
    });
    model->setOutcomeBlock([outcome](const InstallationOutcome& ended) { outcome->set(ended); });

    report(QStringLiteral("%1 %2: unattended installation into %3%4")
               .arg(installerName(), QStringLiteral(INSTALLER_VERSION), plan->installationFolder,
                    plan->keepOldSettings ? QStringLiteral(", keeping the installed settings")
                                          : QString()));

    const bool applySettings = !plan->keepOldSettings;
    const std::weak_ptr<InstallationModel> weakModel = model;
    model->startInstallation(applySettings, [weakModel, applySettings](const OptionalError&) {
        if (auto self = weakModel.lock())
            self->runInstalledService(applySettings);
    });
    const InstallationOutcome ended = outcome->wait();
    const int status = exitStatusFor(ended.status);

    platform::OptionalError saveError;
    const QString folder = model->installationPath().value_or(plan->installationFolder);
    // Where the installation folder cannot be written, the user's state folder keeps it.
    std::optional<QString> saved = log->saveInFolder(folder, &saveError);
    if (!saved) {
        platform::OptionalError stateError;
        platform::createDirectory(platform::userStateFolder());
        saved = log->saveInFolder(platform::userStateFolder(), &stateError);
    }
    if (saved)
        console.out(QStringLiteral("Installation log: %1").arg(*saved));
    else
        console.err(QStringLiteral("The installation log was not saved: %1")
                        .arg(saveError->localizedDescription));
    if (ended.succeeded())
        console.out(report_texts::agentInstructions().chopped(1));
    return status;
}

} // namespace

bool isCommandLineRequest(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (isOurOption(argument))
            return true;
    return false;
}

QString versionText() {
    return QStringLiteral("%1 %2").arg(installerName(), QStringLiteral(INSTALLER_VERSION));
}

QString usageText() {
    return QStringLiteral(
               "Usage:\n"
               "  %1                  open the installation wizard\n"
               "  %1 --unattended --accept-license --settings FILE [--keep-old-settings]\n"
               "  %1 --help | --version\n"
               "\n"
               "Options:\n"
               "  --unattended         install the agent with no window (no display needed)\n"
               "  --accept-license     accept the licence agreement that the wizard shows on its\n"
               "                       first page; required with --unattended\n"
               "  --settings FILE      the settings of the installation (see below)\n"
               "  --keep-old-settings  reinstall into a folder that holds the agent and keep its\n"
               "                       settings file as it is (the wizard's \"Replace (Keep Old\n"
               "                       Settings)\"); only installation.folder and agent.name are "
               "used\n"
               "  --wait SECONDS       how long to wait for the registered agent to answer on its\n"
               "                       port (default: 30)\n"
               "  --replace-registration\n"
               "                       replace the registration of an agent installed in another\n"
               "                       folder (that agent then stops)\n"
               "  --help               show this text\n"
               "  --version            show the version\n"
               "\n"
               "The settings file holds key=value lines in UTF-8; lines starting with \"#\" are\n"
               "comments, blanks around keys and values are dropped. A key left out is not set:\n"
               "the agent settings file keeps its own line for it.\n"
               "  installation.folder  the folder to install into (default: \"%2\")\n"
               "  port                 the port the agent listens on, 0 to 65535\n"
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
               "when standard input is a terminal.\n"
               "\n"
               "The progress goes to standard output; the installation log is saved into the\n"
               "installation folder as \"Installation log <date> <time>.log\".\n"
               "\n"
               "Exit status: 0 the installation completed and the agent answers; 1 it failed (the\n"
               "earlier installation is restored where there was one); 2 the command line or the\n"
               "settings are invalid, or the installation was refused before it changed anything;\n"
               "3 the Java compiler or runtime is too old; 4 installed, but not registered: no\n"
               "service manager answers (start the agent with its StartAgent.sh).\n")
        .arg(QStringLiteral(INSTALLER_EXECUTABLE_NAME), defaultInstallationFolder());
}

int run(const QStringList& arguments, Console& console) {
    QString problem;
    const std::optional<Options> options = parseOptions(arguments, &problem);
    if (!options) {
        console.err(problem);
        console.err(QStringLiteral("Run with --help for the options."));
        return InvalidSettings;
    }
    if (options->help) {
        console.out(usageText().chopped(1));
        return Completed;
    }
    if (options->version) {
        console.out(versionText());
        return Completed;
    }
    return install(*options, console);
}

} // namespace unattended

int runCommandLine(int argc, char** argv, bool* handled) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!unattended::isCommandLineRequest(arguments)) {
        if (handled)
            *handled = false;
        return 0;
    }
    if (handled)
        *handled = true;
    // QtCore only: the unattended mode runs where there is no display.
    std::optional<QCoreApplication> application;
    int applicationArgc = argc;
    if (!QCoreApplication::instance())
        application.emplace(applicationArgc, argv);
    unattended::Console console = unattended::Console::standard();
    return unattended::run(arguments, console);
}
