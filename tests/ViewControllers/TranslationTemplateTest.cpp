// The build's translation template holds every text the wizard and the command line show, in
// their English words.
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// context + '|' + source, for every message of a translation file, with its translation when
// that is finished (empty otherwise).
QHash<QString, QString> messagesOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty map, just as one without messages does. Both
    // tests therefore check that the template is not empty, and for an unreadable German file
    // every message is reported as missing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> messages;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    // Walks the nested elements as one flat sequence and picks out three of them by name. atEnd()
    // is also true after an XML error, so a damaged file ends the loop with the messages read so
    // far.
    while (!xml.atEnd()) {
        // False at a closing tag too, not just at the end of the file, so the loop goes on and
        // lets atEnd() decide when to stop.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // The name comes before the messages of its context and holds for all of them, until
            // the next context brings its own.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            // Kept beyond this element, because the translation that follows is stored under the
            // same key. The text "All files (*)" of the context UiHost becomes "UiHost|All files
            // (*)".
            source = context + QLatin1Char('|') + xml.readElementText();
            // Entered without a translation at first, so that a message with no translation
            // element is still in the map.
            messages.insert(source, QString());
        } else if (xml.name() == QLatin1String("translation")) {
            // A finished translation carries no type attribute; one marked unfinished, for
            // example, does, and its text is then dropped in favour of an empty one.
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            const QString text = xml.readElementText();
            messages.insert(source, finished ? text : QString());
        }
    }
    return messages;
}

QSet<QString> templateMessages() {
    // The path is a macro set by the build and must be a string literal for QStringLiteral. Only
    // the keys are used, since the template serves as the list of texts and not of translations.
    const QHash<QString, QString> messages = messagesOf(QStringLiteral(TRANSLATION_TEMPLATE));
    return QSet<QString>(messages.keyBegin(), messages.keyEnd());
}

} // namespace

// Checks the template against chosen texts first, then the German file against the whole template.
class TranslationTemplateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row is a context and a source text exactly as the code has it, placeholders, access key
    // marks and line breaks included: the lookup is by the whole key, so a reworded text needs its
    // row changed as well.
    void holdsTheText_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        const QString frame = QStringLiteral("InstallatorNavigationController");
        const QString settings = QStringLiteral("InstallationViewController");
        const QString ssl = QStringLiteral("SetupSSLViewController");
        const QString steps = QStringLiteral("InstallationOutcome");
        const QString page = QStringLiteral("page_installation");
        const auto row = [](const QString& context, const char* source) {
            // The text goes in as an argument of the printf-style format and not as the format
            // itself, so that the "%1" in many sources is printed in the row's name and not
            // interpreted.
            QTest::addRow("%s: %s", qPrintable(context), source)
                << context << QString::fromUtf8(source);
        };
        row(frame, "Are you sure you want to exit?");
        row(frame, "Cancel");
        row(frame, "Exit");
        row(frame, "Finish");
        row(frame, "Error");
        row(frame, "Unsupported Java version");
        row(frame, "Update Java");
        row(frame, "No JDK installed");
        row(frame, "Download Java");
        row(frame, "Close");
        row(frame, "[%1/%2] %3");
        row(frame, "Installation completed");
        row(frame, "Installation failed");
        // Adjacent literals are joined by the compiler into one source text; where the line is
        // broken here has no effect on the key.
        row(settings, "Brellix Data Extractor Agent already exist in this location. How do you "
                      "want to replace it?");
        row(settings, "Continue Installation");
        row(settings, "Replace (Keep Old Settings)");
        row(settings, "Install");
        row(settings, "%1 Driver 1");
        row(settings, "Installation &Folder");
        row(settings, "A port from 1 to 65535");
        row(settings, "Choose the driver file");
        row(settings, "The folder lies inside the installer");
        row(settings, "Drivers (*.jar)");
        // The same word as in the settings page's context, but a message of its own: the context
        // is part of the key, and either could be missing while the other is there.
        row(ssl, "Install");
        row(ssl, "Key stores (*.jks *.p12 *.pfx *.keystore)");
        row(ssl, "Choose the store file");
        row(QStringLiteral("BaseViewController"), "Back");
        row(QStringLiteral("BaseViewController"), "Next");
        row(QStringLiteral("LicenseAgreementViewController"),
            "I &accept the terms of the licence agreement");
        row(QStringLiteral("ChooseButton"), "Choose…");
        row(QStringLiteral("UiHost"), "All files (*)");
        row(QStringLiteral("SettingsValidation"), "must not begin or end with a blank");
        row(QStringLiteral("SettingsValidation"),
            "%1 lies in a folder macOS protects: the agent, started by launchd, cannot read it "
            "without Full Disk Access.");
        // The names of the steps are separate messages, looked up like any other text, and get one
        // row each.
        for (const char* step :
             {"Stopping the running agent", "Archiving the settings", "Copying the agent's files",
              "Writing the settings", "Handing over the passwords", "Registering the agent",
              "Waiting for the agent to answer"})
            row(steps, step);
        row(steps, "Installation failed: %1.");
        // The engine's texts outside a class: each file names its context itself.
        row(QStringLiteral("AgentWait"),
            "the agent runs (process %1) but does not answer on port %2 within %3 s");
        row(QStringLiteral("PortHolder"), "port %1 is in use by another program of this user");
        row(QStringLiteral("StopStep"), "Starting the earlier agent again: %1");
        row(QStringLiteral("StopStep"),
            "The earlier agent ran without a service manager: it was started again from %1 as "
            "process %2 for port %3, as its StartAgent.sh starts it");
        row(QStringLiteral("LaunchdServiceManager"),
            "No GUI session of this user answers (launchctl print %1 finds none, as over ssh or "
            "from a launch daemon), so the agent does not run as the launch agent %2: launch "
            "agents run only for a user logged in at the Mac. Log in at the Mac and run the "
            "installer there, or start the agent with \"%3\".");
        row(QStringLiteral("InstallationSteps"),
            "An earlier installation into %1 was interrupted; it could not be wholly undone: %2");
        row(QStringLiteral("InstallationCore"), "Registered the agent as the %1 %2");
        row(QStringLiteral("InstallationCore"), "Undoing the installation");
        row(QStringLiteral("InstallationLog"),
            "The installation log could not be written to %1: %2");
        row(QStringLiteral("JournalTrust"), "The pending installation %1 is not followed (%2)");
        row(QStringLiteral("SettingsRewrite"),
            "The value of %1 holds a line break and is not written");
        row(QStringLiteral("SystemdUserManager"),
            "No systemd user manager answers in this session, so the agent does not run as the "
            "service %1. Start it with \"%2\".");
        // The platform layer's problems and the engine's refusals reach the wizard's log.
        row(QStringLiteral("FileManager"), "Can't copy %1 to %2");
        row(QStringLiteral("SafeFolder"), "%1 has mode %2, not 0600");
        row(QStringLiteral("TextFile"), "Can't read %1: the text does not decode");
        row(QStringLiteral("Task"), "Can't start %1: %2");
        row(QStringLiteral("ResultFile"), "Can't write %1");
        row(QStringLiteral("HomeFolder"), "the home folder %1 cannot be read: %2");
        row(QStringLiteral("ProcessIdentity"), "%1 (process %2, user %3)");
        row(QStringLiteral("ServiceManager"), "the agent's own log in its installation folder");
        row(QStringLiteral("SystemdUserManager"), "no systemd user manager answers");
        row(QStringLiteral("LaunchdServiceManager"), "launchctl could not be started");
        row(QStringLiteral("InstalledSettings"), "it is larger than %1 bytes");
        row(QStringLiteral("InstallationManifest"), "it is no manifest");
        row(QStringLiteral("InstallationCore"), "no absolute installation folder is given");
        row(QStringLiteral("InstallationCore"),
            "the installation folder %1 lies inside the installer");
        row(QStringLiteral("SettingsValidation"), "is required");
        row(QStringLiteral("JournalTrust"), "\"%1\" is no absolute path");
        // The command line's texts, though it answers in English for scripts and the role.
        row(QStringLiteral("Check"), "Would change: %1");
        row(QStringLiteral("Status"), "Running: yes, main process %1%2");
        row(QStringLiteral("Uninstall"), "Uninstalled the agent from %1.");
        row(QStringLiteral("ResultJson"), "The result file was not written: %1");
        row(QStringLiteral("CommandLine"), "Run \"%1 --help\" for the options.");
        row(QStringLiteral("CommandLine"), "%1 needs %2");
        // The line breaks written as \n belong to the source text and have to match too.
        row(QStringLiteral("CommandLine"),
            "The progress goes to standard output; the installation log is saved into the\n"
            "installation folder as \"Installation log <date> <time>.log\".\n");
        row(QStringLiteral("SettingsFile"), "is not a known key (known keys: %1)");
        row(page, "The installation log is saved in %1");
        row(page, "Replace");
    }

    void holdsTheText() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        // Static, so that the template is read and parsed once and not again for every row.
        static const QSet<QString> messages = templateMessages();
        // Comes first and prints the template's path, so that a missing or empty file is not
        // mistaken for a missing text.
        QVERIFY2(!messages.isEmpty(), TRANSLATION_TEMPLATE);
        QVERIFY2(messages.contains(context + QLatin1Char('|') + source), qPrintable(source));
    }

    // The shipped German translation has every text of the template, finished, and keeps
    // each text's placeholders; no text carries markup.
    void germanIsComplete() {
        const QSet<QString> messages = templateMessages();
        QVERIFY(!messages.isEmpty());
        // The same reader serves both files, so the keys of the two maps can be compared directly.
        const QHash<QString, QString> german = messagesOf(QStringLiteral(SHIPPED_TRANSLATION));
        QStringList missing;
        for (const QString& message : messages) {
            // value() gives an empty string for an unknown key, and messagesOf() stores one for an
            // unfinished translation, so one test for emptiness catches both.
            const QString translation = german.value(message);
            if (translation.isEmpty()) {
                // Collected and reported together after the loop, so that one run names all of
                // them. A wrong placeholder or markup ends the test at once.
                missing.append(message);
                continue;
            }
            // Everything after the first bar, so a bar inside the text itself is kept: "UiHost|All
            // files (*)" gives "All files (*)".
            const QString source = message.section(QLatin1Char('|'), 1);
            // Compares in both directions: a placeholder lost in the translation fails, and so
            // does one the source does not have. The order may differ, as German word order often
            // needs.
            for (const char* placeholder : {"%1", "%2", "%3", "%4"})
                QCOMPARE(translation.contains(QLatin1String(placeholder)),
                         source.contains(QLatin1String(placeholder)));
            QVERIFY2(!source.contains(QLatin1String("<b>")) &&
                         !source.contains(QLatin1String("</")),
                     qPrintable(source));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }
};

// Only files are read, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TranslationTemplateTest)
#include "TranslationTemplateTest.moc"
