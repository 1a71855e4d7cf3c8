<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AgentFiles</name>
    <message>
        <source>the installer&apos;s bundle holds no agent files in %1</source>
        <translation>das Bündel des Installationsprogramms enthält keine Agentendateien in %1</translation>
    </message>
    <message>
        <source>the installer&apos;s bundle holds no agent jar in %1</source>
        <translation>das Bündel des Installationsprogramms enthält kein Agenten-JAR in %1</translation>
    </message>
</context>
<context>
    <name>AgentWait</name>
    <message>
        <source>the service manager does not run the agent within %1 s</source>
        <translation>der Dienstmanager führt den Agenten nicht innerhalb von %1 s aus</translation>
    </message>
    <message>
        <source>the agent runs (process %1) but does not answer on port %2 within %3 s</source>
        <translation>der Agent läuft (Prozess %1), antwortet aber nicht innerhalb von %3 s auf Port %2</translation>
    </message>
    <message>
        <source>port %1 answers, but not from the agent (process %2): another program listens on it</source>
        <translation>Port %1 antwortet, aber nicht vom Agenten (Prozess %2): ein anderes Programm lauscht darauf</translation>
    </message>
    <message>
        <source>the agent (process %1) answered on port %2, then ended %3 s later; the service manager started it again as process %4</source>
        <translation>der Agent (Prozess %1) antwortete auf Port %2 und endete %3 s später; der Dienstmanager startete ihn erneut als Prozess %4</translation>
    </message>
    <message>
        <source>the agent (process %1) answered on port %2, then ended %3 s later</source>
        <translation>der Agent (Prozess %1) antwortete auf Port %2 und endete %3 s später</translation>
    </message>
    <message>
        <source>the agent (process %1) answered on port %2, then stopped answering %3 s later</source>
        <translation>der Agent (Prozess %1) antwortete auf Port %2 und antwortete %3 s später nicht mehr</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Brellix Agent Installer</source>
        <translation>Brellix-Agent-Installationsprogramm</translation>
    </message>
</context>
<context>
    <name>BaseViewController</name>
    <message>
        <source>Choose %1</source>
        <translation>%1 auswählen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Goes on to the next page</source>
        <translation>Geht zur nächsten Seite weiter</translation>
    </message>
</context>
<context>
    <name>Bundle</name>
    <message>
        <source>the installer runs from %1, a read-only copy that macOS makes of an app from a download or disk image that is still quarantined (App Translocation), where it cannot rely on the files beside it: move %2 into /Applications with the Finder and open it there, or remove the quarantine with xattr -d com.apple.quarantine on %2 where it lies</source>
        <translation>das Installationsprogramm läuft aus %1, einer schreibgeschützten Kopie, die macOS von einer App aus einem Download oder Disk-Image anlegt, solange sie unter Quarantäne steht (App Translocation); dort kann es sich nicht auf die Dateien neben ihm verlassen: Verschieben Sie %2 mit dem Finder nach /Programme (/Applications) und öffnen Sie es dort, oder heben Sie die Quarantäne mit xattr -d com.apple.quarantine auf %2 an seinem Ort auf</translation>
    </message>
</context>
<context>
    <name>Check</name>
    <message>
        <source>settings: the settings an installation would write cannot be worked out</source>
        <translation>Einstellungen: die Einstellungen, die eine Installation schreiben würde, lassen sich nicht ermitteln</translation>
    </message>
    <message>
        <source>files: %1 is missing</source>
        <translation>Dateien: %1 fehlt</translation>
    </message>
    <message>
        <source>settings: %1 is not set, would be %2</source>
        <translation>Einstellungen: %1 ist nicht gesetzt, wäre %2</translation>
    </message>
    <message>
        <source>settings: %1 is %2, would be %3</source>
        <translation>Einstellungen: %1 ist %2, wäre %3</translation>
    </message>
    <message>
        <source>settings: %1 is %2, would be left out</source>
        <translation>Einstellungen: %1 ist %2, würde weggelassen</translation>
    </message>
    <message>
        <source>settings: more setting lines differ from those an installation would write</source>
        <translation>Einstellungen: weitere Einstellungszeilen weichen von denen ab, die eine Installation schreiben würde</translation>
    </message>
    <message>
        <source>settings: the agent settings file differs from the one an installation would write</source>
        <translation>Einstellungen: die Einstellungsdatei des Agenten weicht von der ab, die eine Installation schreiben würde</translation>
    </message>
    <message>
        <source>Would change: %1</source>
        <translation>Würde ändern: %1</translation>
    </message>
    <message>
        <source>an installation into %1 was interrupted and has to be finished or undone</source>
        <translation>eine Installation in %1 wurde unterbrochen und muss abgeschlossen oder rückgängig gemacht werden</translation>
    </message>
    <message>
        <source>the agent is not installed in %1</source>
        <translation>der Agent ist nicht in %1 installiert</translation>
    </message>
    <message>
        <source>files: %1 differs from the installer&apos;s</source>
        <translation>Dateien: %1 weicht von der Datei des Installationsprogramms ab</translation>
    </message>
    <message>
        <source>agent name: is &quot;%1&quot;, would be &quot;%2&quot;</source>
        <translation>Agentenname: ist „%1“, wäre „%2“</translation>
    </message>
    <message>
        <source>registration: no service manager answers, so the agent cannot run as the %1 %2</source>
        <translation>Registrierung: kein Dienstmanager antwortet, daher kann der Agent nicht als %1 %2 laufen</translation>
    </message>
    <message>
        <source>registration: the agent is not registered as the %1 %2</source>
        <translation>Registrierung: der Agent ist nicht als %1 %2 registriert</translation>
    </message>
    <message>
        <source>registration: %1 runs the agent from %2</source>
        <translation>Registrierung: %1 führt den Agenten aus %2 aus</translation>
    </message>
    <message>
        <source>registration: %1 differs from the one an installation would register</source>
        <translation>Registrierung: %1 weicht von der Registrierung ab, die eine Installation vornehmen würde</translation>
    </message>
    <message>
        <source>registration: the service manager does not run %1</source>
        <translation>Registrierung: der Dienstmanager führt %1 nicht aus</translation>
    </message>
    <message>
        <source>port: the agent settings file names no port</source>
        <translation>Port: die Einstellungsdatei des Agenten nennt keinen Port</translation>
    </message>
    <message>
        <source>port: the agent does not answer on port %1</source>
        <translation>Port: der Agent antwortet nicht auf Port %1</translation>
    </message>
    <message>
        <source>port: port %1 answers, but not from the agent (process %2)</source>
        <translation>Port: Port %1 antwortet, aber nicht vom Agenten (Prozess %2)</translation>
    </message>
    <message>
        <source>Another installation is running (process %1)</source>
        <translation>Eine andere Installation läuft (Prozess %1)</translation>
    </message>
    <message>
        <source>: nothing was checked.</source>
        <translation>: Es wurde nichts geprüft.</translation>
    </message>
    <message>
        <source>Nothing was checked.</source>
        <translation>Es wurde nichts geprüft.</translation>
    </message>
    <message>
        <source>the settings are invalid</source>
        <translation>die Einstellungen sind ungültig</translation>
    </message>
    <message>
        <source>Up to date: the agent is installed in %1 with these settings and answers on port %2.</source>
        <translation>Aktuell: Der Agent ist mit diesen Einstellungen in %1 installiert und antwortet auf Port %2.</translation>
    </message>
    <message>
        <source>Nothing to change</source>
        <translation>Nichts zu ändern</translation>
    </message>
</context>
<context>
    <name>ChooseButton</name>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>--status takes only --installation-folder and --result-json</source>
        <translation>--status nimmt nur --installation-folder und --result-json an</translation>
    </message>
    <message>
        <source>--uninstall takes only --installation-folder, --purge and --result-json</source>
        <translation>--uninstall nimmt nur --installation-folder, --purge und --result-json an</translation>
    </message>
    <message>
        <source>--installation-folder and --purge are only taken with --uninstall, --installation-folder also with --status (the installation folder of an installation is the settings file&apos;s installation.folder)</source>
        <translation>--installation-folder und --purge gelten nur mit --uninstall, --installation-folder auch mit --status (der Installationsordner einer Installation ist installation.folder der Einstellungsdatei)</translation>
    </message>
    <message>
        <source>--check changes nothing: --force is not taken with it</source>
        <translation>--check ändert nichts: --force gilt nicht zusammen damit</translation>
    </message>
    <message>
        <source>--enable-linger is only taken with an installation (--unattended without --check)</source>
        <translation>--enable-linger gilt nur bei einer Installation (--unattended ohne --check)</translation>
    </message>
    <message>
        <source>--check, --force and --result-json are only taken with --unattended, --result-json also with --uninstall and --status</source>
        <translation>--check, --force und --result-json gelten nur mit --unattended, --result-json auch mit --uninstall und --status</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>%1 needs a number of seconds from 0 to 9999</source>
        <translation>%1 braucht eine Anzahl Sekunden von 0 bis 9999</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 ist doppelt angegeben</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>unbekannte Option „%1“</translation>
    </message>
    <message>
        <source>--accept-license, --settings and --keep-old-settings are only taken with --unattended</source>
        <translation>--accept-license, --settings und --keep-old-settings gelten nur mit --unattended</translation>
    </message>
    <message>
        <source>--unattended needs --accept-license: the licence agreement that the wizard shows on its first page must be accepted</source>
        <translation>--unattended braucht --accept-license: Die Lizenzvereinbarung, die der Assistent auf seiner ersten Seite zeigt, muss akzeptiert werden</translation>
    </message>
    <message>
        <source>--unattended needs --settings FILE</source>
        <translation>--unattended braucht --settings DATEI</translation>
    </message>
    <message>
        <source>Nothing was installed.</source>
        <translation>Es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>With --keep-old-settings the installed agent settings file is kept; these keys are not used: %1</source>
        <translation>Mit --keep-old-settings bleibt die installierte Einstellungsdatei des Agenten erhalten; diese Schlüssel werden nicht verwendet: %1</translation>
    </message>
    <message>
        <source>Trust store password: </source>
        <translation>Truststore-Passwort: </translation>
    </message>
    <message>
        <source>Key store password: </source>
        <translation>Keystore-Passwort: </translation>
    </message>
    <message>
        <source> (line %1 of standard input)</source>
        <translation> (Zeile %1 der Standardeingabe)</translation>
    </message>
    <message>
        <source>%1 %2: unattended installation into %3%4</source>
        <translation>%1 %2: unbeaufsichtigte Installation in %3%4</translation>
    </message>
    <message>
        <source>, keeping the installed settings</source>
        <translation>, die installierten Einstellungen bleiben erhalten</translation>
    </message>
    <message>
        <source>The agent needs a Java Development Kit of version %1 or later%2.</source>
        <translation>Der Agent braucht ein Java Development Kit der Version %1 oder neuer%2.</translation>
    </message>
    <message>
        <source>Installation log: %1</source>
        <translation>Installationsprotokoll: %1</translation>
    </message>
    <message>
        <source>The installation log was not saved: %1</source>
        <translation>Das Installationsprotokoll wurde nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>%1: there is no display for the installation wizard: run with --unattended to install without one, or with --help for the options.</source>
        <translation>%1: Für den Installationsassistenten gibt es keine Anzeige: Starten Sie mit --unattended, um ohne Anzeige zu installieren, oder mit --help für die Optionen.</translation>
    </message>
    <message>
        <source>Run &quot;%1 --help&quot; for the options.</source>
        <translation>„%1 --help“ zeigt die Optionen.</translation>
    </message>
    <message>
        <source>the path of a settings file</source>
        <translation>den Pfad einer Einstellungsdatei</translation>
    </message>
    <message>
        <source>the installation folder</source>
        <translation>den Installationsordner</translation>
    </message>
    <message>
        <source>the path of the result file</source>
        <translation>den Pfad der Ergebnisdatei</translation>
    </message>
    <message>
        <source>%1 needs %2</source>
        <translation>%1 braucht %2</translation>
    </message>
    <message>
        <source>No JDK installed</source>
        <translation>Kein JDK installiert</translation>
    </message>
    <message>
        <source>Unsupported Java version</source>
        <translation>Nicht unterstützte Java-Version</translation>
    </message>
    <message>
        <source>Usage:
  %1                  open the installation wizard
  %1 --unattended --accept-license --settings FILE [--keep-old-settings]
        [--wait SECONDS] [--settle SECONDS] [--replace-registration] [--force]
        [--enable-linger] [--result-json FILE]
  %1 --unattended --check --settings FILE [--keep-old-settings]
        [--result-json FILE]
  %1 --uninstall [--installation-folder DIR] [--purge] [--result-json FILE]
  %1 --status [--installation-folder DIR] [--result-json FILE]
  %1 --help | --version
</source>
        <translation>Aufruf:
  %1                  öffnet den Installationsassistenten
  %1 --unattended --accept-license --settings DATEI [--keep-old-settings]
        [--wait SEKUNDEN] [--settle SEKUNDEN] [--replace-registration] [--force]
        [--enable-linger] [--result-json DATEI]
  %1 --unattended --check --settings DATEI [--keep-old-settings]
        [--result-json DATEI]
  %1 --uninstall [--installation-folder ORDNER] [--purge] [--result-json DATEI]
  %1 --status [--installation-folder ORDNER] [--result-json DATEI]
  %1 --help | --version
</translation>
    </message>
    <message>
        <source>Options:
  --unattended         install the agent with no window (no display needed)
  --accept-license     accept the licence agreement that the wizard shows on its
                       first page; required with --unattended
  --settings FILE      the settings of the installation (see below)
  --keep-old-settings  reinstall into a folder that holds the agent and keep its
                       settings file as it is (the wizard&apos;s &quot;Replace (Keep Old
                       Settings)&quot;); only installation.folder and agent.name are used
  --force              install even when nothing would change; without it an
                       installation whose --check answers 0 does nothing and
                       says &quot;Nothing to change&quot;
  --check              change nothing; exit status 0 when the agent is installed
                       in the folder with exactly these settings (its agent
                       settings file, drivers, files and registration) and
                       answers on its port, 10 otherwise, listing each change on
                       a line &quot;Would change: ...&quot;. Passwords cannot be compared
                       and are not read (the agent keeps them in its own
                       store): give --force to hand over new ones. The agent&apos;s
                       name is compared with the one in that store. Needs no
                       --accept-license.
  --uninstall          stop the agent, remove its registration, the files the
                       installer deployed and the agent&apos;s store of imported
                       values (it holds the passwords); Archive/ and the saved
                       installation logs stay, and so does everything else in
                       the folder. A failure leaves the installation as it was.
  --status             whether the agent of the folder is registered, runs (its
                       main process, since when) and answers on its port, with
                       the service manager&apos;s state and where the agent&apos;s output
                       goes; changes nothing
  --installation-folder DIR
                       the folder to uninstall from or to tell the status of
                       (default: &quot;%1&quot;)
  --purge              with --uninstall: remove Archive/ and the saved logs too
  --result-json FILE   write the outcome as JSON (also when the run fails): mode,
                       outcome, exitStatus, steps with start and durationMs,
                       installationFolder, port, registration, agentPid, logPath,
                       reason, and changes (check) or removed and kept
                       (uninstall). It never holds a password. &quot;-&quot; is standard
                       output; a device or FIFO is written into, never replaced.
  --wait SECONDS       how long to wait for the registered agent to answer on its
                       port (default: 30); 0: do not wait, the outcome is then
                       &quot;installed, not verified&quot; (exit status 5)
  --settle SECONDS     how long after its first answer the same agent process
                       must keep running and answering (default: 5); a restart
                       or a silence in that time fails the installation
  --replace-registration
                       replace the registration of an agent installed in another
                       folder (that agent then stops)
  --enable-linger      Linux: after registering, ask logind to keep the user&apos;s
                       service manager, and the agent with it, running after the
                       user&apos;s last session ends and to start it at boot
                       (&quot;loginctl enable-linger&quot;); logind&apos;s answer is printed.
                       Without lingering the agent stops at logout and does not
                       start at boot; the installation says so.
  --help               show this text
  --version            show the version
</source>
        <translation>Optionen:
  --unattended         installiert den Agenten ohne Fenster (keine Anzeige nötig)
  --accept-license     akzeptiert die Lizenzvereinbarung, die der Assistent auf
                       seiner ersten Seite zeigt; nötig mit --unattended
  --settings DATEI     die Einstellungen der Installation (siehe unten)
  --keep-old-settings  installiert erneut in einen Ordner, der den Agenten
                       enthält, und lässt dessen Einstellungsdatei, wie sie ist
                       (im Assistenten „Ersetzen (alte Einstellungen
                       behalten)“); nur installation.folder und agent.name
                       werden verwendet
  --force              installiert auch, wenn sich nichts ändern würde; ohne
                       diese Option tut eine Installation, deren --check 0
                       ergibt, nichts und meldet „Nichts zu ändern“
  --check              ändert nichts; Exit-Status 0, wenn der Agent mit genau
                       diesen Einstellungen im Ordner installiert ist (seine
                       Einstellungsdatei, Treiber, Dateien und Registrierung)
                       und auf seinem Port antwortet, sonst 10; jede Änderung
                       steht in einer Zeile „Würde ändern: ...“. Passwörter
                       lassen sich nicht vergleichen und werden nicht gelesen
                       (der Agent bewahrt sie in seinem eigenen Speicher auf):
                       Geben Sie --force an, um neue zu übergeben. Der Name des
                       Agenten wird mit dem in diesem Speicher verglichen.
                       Braucht kein --accept-license.
  --uninstall          stoppt den Agenten und entfernt seine Registrierung, die
                       vom Installationsprogramm bereitgestellten Dateien und
                       den Speicher des Agenten für importierte Werte (er
                       enthält die Passwörter); Archive/ und die gespeicherten
                       Installationsprotokolle bleiben, ebenso alles andere im
                       Ordner. Ein Fehlschlag lässt die Installation, wie sie
                       war.
  --status             ob der Agent des Ordners registriert ist, läuft (sein
                       Hauptprozess, seit wann) und auf seinem Port antwortet,
                       mit dem Zustand des Dienstmanagers und dem Ziel der
                       Ausgaben des Agenten; ändert nichts
  --installation-folder ORDNER
                       der Ordner, aus dem deinstalliert oder dessen Status
                       gezeigt wird (Vorgabe: „%1“)
  --purge              mit --uninstall: entfernt auch Archive/ und die
                       gespeicherten Protokolle
  --result-json DATEI  schreibt das Ergebnis als JSON (auch wenn der Lauf
                       fehlschlägt): mode, outcome, exitStatus, steps mit start
                       und durationMs, installationFolder, port, registration,
                       agentPid, logPath, reason sowie changes (check) oder
                       removed und kept (uninstall). Es enthält nie ein
                       Passwort. „-“ ist die Standardausgabe; in ein Gerät oder
                       FIFO wird geschrieben, es wird nie ersetzt.
  --wait SEKUNDEN      wie lange auf die Antwort des registrierten Agenten auf
                       seinem Port gewartet wird (Vorgabe: 30); 0: nicht warten,
                       das Ergebnis ist dann „installiert, nicht überprüft“
                       (Exit-Status 5)
  --settle SEKUNDEN    wie lange nach seiner ersten Antwort derselbe
                       Agentenprozess weiterlaufen und antworten muss (Vorgabe:
                       5); ein Neustart oder Schweigen in dieser Zeit lässt die
                       Installation fehlschlagen
  --replace-registration
                       ersetzt die Registrierung eines in einem anderen Ordner
                       installierten Agenten (dieser Agent stoppt dann)
  --enable-linger      Linux: bittet logind nach der Registrierung, den
                       Dienstmanager des Benutzers und mit ihm den Agenten nach
                       dem Ende seiner letzten Sitzung weiterlaufen zu lassen
                       und beim Systemstart zu starten („loginctl
                       enable-linger“); die Antwort von logind wird ausgegeben.
                       Ohne Lingering stoppt der Agent bei der Abmeldung und
                       startet nicht beim Systemstart; die Installation sagt es.
  --help               zeigt diesen Text
  --version            zeigt die Version
</translation>
    </message>
    <message>
        <source>The settings file holds key=value lines in UTF-8; lines starting with &quot;#&quot; are
comments, blanks around keys and values are dropped; at most 1 MiB. A key left
out keeps the value of the installation already in the folder; a first
installation must give the port.
  installation.folder  the folder to install into (default: &quot;%1&quot;)
  port                 the port the agent listens on, 1 to 65535 in plain digits
  vendor               Oracle, Teradata, Netezza, Greenplum, Vertica or
                       MS SQL Server (or its key SQLSERVER)
  kestrune.driver      the Kestrune driver file (required)
  driver.1             the vendor&apos;s driver file (required)
  driver.2             Teradata&apos;s second driver file (required for Teradata only)
  working.folder       the agent&apos;s working folder
  ssl                  on or off (default: on)
  truststore           the trust store file (required with ssl on)
  keystore             the key store file (required with ssl on)
  certificate.name     the certificate&apos;s name (required with ssl on)
  agent.name           the agent&apos;s name; leave it out for an agent without a name
Every path is absolute. Passwords are never taken from the command line or the
settings file: with ssl on, the trust store password and then the key store
password are read from standard input, one a line, or asked for without echo
when standard input is a terminal.
</source>
        <translation>Die Einstellungsdatei enthält Zeilen key=value in UTF-8; Zeilen, die mit „#“
beginnen, sind Kommentare, Leerzeichen um Schlüssel und Werte entfallen; höchstens
1 MiB. Ein weggelassener Schlüssel behält den Wert der Installation, die schon im
Ordner ist; eine erste Installation muss den Port angeben.
  installation.folder  der Ordner, in den installiert wird (Vorgabe: „%1“)
  port                 der Port, auf dem der Agent lauscht, 1 bis 65535 in
                       einfachen Ziffern
  vendor               Oracle, Teradata, Netezza, Greenplum, Vertica oder
                       MS SQL Server (oder sein Schlüssel SQLSERVER)
  kestrune.driver      die Kestrune-Treiberdatei (erforderlich)
  driver.1             die Treiberdatei des Herstellers (erforderlich)
  driver.2             die zweite Treiberdatei von Teradata (nur für Teradata
                       erforderlich)
  working.folder       der Arbeitsordner des Agenten
  ssl                  on oder off (Vorgabe: on)
  truststore           die Truststore-Datei (erforderlich mit ssl on)
  keystore             die Keystore-Datei (erforderlich mit ssl on)
  certificate.name     der Name des Zertifikats (erforderlich mit ssl on)
  agent.name           der Name des Agenten; für einen Agenten ohne Namen
                       weglassen
Jeder Pfad ist absolut. Passwörter werden nie von der Befehlszeile oder aus der
Einstellungsdatei genommen: Mit ssl on werden das Truststore-Passwort und dann
das Keystore-Passwort von der Standardeingabe gelesen, eines je Zeile, oder ohne
Echo abgefragt, wenn die Standardeingabe ein Terminal ist.
</translation>
    </message>
    <message>
        <source>The progress goes to standard output; the installation log is saved into the
installation folder as &quot;Installation log &lt;date&gt; &lt;time&gt;.log&quot;.
</source>
        <translation>Der Fortschritt geht auf die Standardausgabe; das Installationsprotokoll wird im
Installationsordner als „Installation log &lt;Datum&gt; &lt;Uhrzeit&gt;.log“ gespeichert.
</translation>
    </message>
    <message>
        <source>Exit status: 0 the installation, check or uninstall completed (the agent answers,
or there was nothing to change); 1 it failed (the earlier installation is
restored where there was one); 2 the command line or the settings are invalid,
the installation was refused before it changed anything, or the folder holds no
installation to uninstall; 3 the Java compiler or runtime is too old; 4 installed,
but not registered: no service manager answers (start the agent with its
StartAgent.sh); 5 installed and started with --wait 0, not verified; 6 the run
ended but its --result-json file could not be written; 7 interrupted by SIGTERM,
SIGINT or SIGHUP and undone (the earlier installation runs again); 10 --check:
an installation would change something.
--status answers as an init script&apos;s status does: 0 the agent runs and answers
on its port; 3 it does not run; 4 no service manager answers, so nobody can
tell; 150 it runs but does not answer on its port.
</source>
        <translation>Exit-Status: 0 Installation, Prüfung oder Deinstallation abgeschlossen (der Agent
antwortet, oder es gab nichts zu ändern); 1 fehlgeschlagen (die frühere
Installation ist wiederhergestellt, wo es eine gab); 2 Befehlszeile oder
Einstellungen sind ungültig, die Installation wurde abgelehnt, bevor sie etwas
änderte, oder der Ordner enthält keine Installation zum Deinstallieren; 3 der
Java-Compiler oder die Laufzeitumgebung ist zu alt; 4 installiert, aber nicht
registriert: kein Dienstmanager antwortet (starten Sie den Agenten mit seinem
StartAgent.sh); 5 installiert und mit --wait 0 gestartet, nicht überprüft; 6 der
Lauf endete, aber seine --result-json-Datei konnte nicht geschrieben werden;
7 durch SIGTERM, SIGINT oder SIGHUP unterbrochen und rückgängig gemacht (die
frühere Installation läuft wieder); 10 --check: eine Installation würde etwas
ändern.
--status antwortet wie der Status eines Init-Skripts: 0 der Agent läuft und
antwortet auf seinem Port; 3 er läuft nicht; 4 kein Dienstmanager antwortet,
daher kann es niemand sagen; 150 er läuft, antwortet aber nicht auf seinem Port.
</translation>
    </message>
</context>
<context>
    <name>FieldHint</name>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <source>%1 (the folder %2)</source>
        <translation>%1 (der Ordner %2)</translation>
    </message>
    <message>
        <source>Can&apos;t list the folder %1</source>
        <translation>Der Inhalt des Ordners %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Can&apos;t create the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Can&apos;t create the folder %1 (at %2)</source>
        <translation>Der Ordner %1 kann nicht angelegt werden (bei %2)</translation>
    </message>
    <message>
        <source>Can&apos;t remove %1</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Can&apos;t copy %1 to %2</source>
        <translation>%1 kann nicht nach %2 kopiert werden</translation>
    </message>
    <message>
        <source>Can&apos;t write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>HomeFolder</name>
    <message>
        <source>the home folder %1 cannot be read: %2</source>
        <translation>der Benutzerordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the home folder %1 belongs to %2, not to %3 who runs the installer (sudo keeps HOME): run it as %2, without sudo</source>
        <translation>der Benutzerordner %1 gehört %2, nicht %3, der das Installationsprogramm ausführt (sudo behält HOME bei): Führen Sie es als %2 aus, ohne sudo</translation>
    </message>
</context>
<context>
    <name>InstallationCore</name>
    <message>
        <source>Preparing folder %1</source>
        <translation>Ordner %1 wird vorbereitet</translation>
    </message>
    <message>
        <source>Wrong file path %1</source>
        <translation>Falscher Dateipfad %1</translation>
    </message>
    <message>
        <source>Unsupported directories in resources - %1</source>
        <translation>Nicht unterstützte Ordner in den Ressourcen – %1</translation>
    </message>
    <message>
        <source>Can&apos;t read the launch agent template %1: the launch agent is not removed</source>
        <translation>Die Launch-Agent-Vorlage %1 kann nicht gelesen werden: Der Launch Agent wird nicht entfernt</translation>
    </message>
    <message>
        <source>The launch agent template %1 has no Label: the launch agent is not removed</source>
        <translation>Die Launch-Agent-Vorlage %1 hat kein Label: Der Launch Agent wird nicht entfernt</translation>
    </message>
    <message>
        <source>Can&apos;t read the launch agent template %1: the launch agent is not registered</source>
        <translation>Die Launch-Agent-Vorlage %1 kann nicht gelesen werden: Der Launch Agent wird nicht registriert</translation>
    </message>
    <message>
        <source>Registered the agent as the %1 %2</source>
        <translation>Der Agent wurde als %1 %2 registriert</translation>
    </message>
    <message>
        <source>The agent runs as process %1 of %2 and answers on port %3</source>
        <translation>Der Agent läuft als Prozess %1 von %2 und antwortet auf Port %3</translation>
    </message>
    <message>
        <source>The agent runs as process %1 of %2</source>
        <translation>Der Agent läuft als Prozess %1 von %2</translation>
    </message>
    <message>
        <source>Another installation is running (process %1)</source>
        <translation>Eine andere Installation läuft (Prozess %1)</translation>
    </message>
    <message>
        <source>Can&apos;t take the installation lock %1</source>
        <translation>Die Installationssperre %1 kann nicht gesetzt werden</translation>
    </message>
    <message>
        <source>The launch agent template %1 has no Label: the agent cannot be registered without one</source>
        <translation>Die Launch-Agent-Vorlage %1 hat kein Label: Ohne Label kann der Agent nicht registriert werden</translation>
    </message>
    <message>
        <source>Can&apos;t read the launch agent template %1</source>
        <translation>Die Launch-Agent-Vorlage %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Replacing the registration %1 of the installation in %2</source>
        <translation>Die Registrierung %1 der Installation in %2 wird ersetzt</translation>
    </message>
    <message>
        <source>Can&apos;t stop the agent %1: %2</source>
        <translation>Der Agent %1 kann nicht gestoppt werden: %2</translation>
    </message>
    <message>
        <source>Undoing the installation</source>
        <translation>Die Installation wird rückgängig gemacht</translation>
    </message>
    <message>
        <source>The earlier agent started from %1 does not answer on port %2</source>
        <translation>Der aus %1 gestartete frühere Agent antwortet nicht auf Port %2</translation>
    </message>
    <message>
        <source>The earlier agent does not run again: %1</source>
        <translation>Der frühere Agent läuft nicht wieder: %1</translation>
    </message>
    <message>
        <source>Stopping the agent the installation started (process %1 on port %2)</source>
        <translation>Der von der Installation gestartete Agent wird gestoppt (Prozess %1 auf Port %2)</translation>
    </message>
    <message>
        <source>The earlier agent is not started: no agent in %1</source>
        <translation>Der frühere Agent wird nicht gestartet: kein Agent in %1</translation>
    </message>
    <message>
        <source>The earlier agent could not be started: %1</source>
        <translation>Der frühere Agent konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>No service manager answers: the earlier agent was started from %1 as process %2</source>
        <translation>Kein Dienstmanager antwortet: Der frühere Agent wurde aus %1 als Prozess %2 gestartet</translation>
    </message>
    <message>
        <source>%1 is a link; the installer keeps its archive copies only in a folder of its own</source>
        <translation>%1 ist ein Link; das Installationsprogramm bewahrt seine Archivkopien nur in einem eigenen Ordner auf</translation>
    </message>
    <message>
        <source>%1 is a link out of the installer&apos;s bundle (to %2)</source>
        <translation>%1 ist ein Link aus dem Paket des Installationsprogramms hinaus (auf %2)</translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>%1 failed (exit status %2)</source>
        <translation>%1 ist fehlgeschlagen (Exit-Status %2)</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>the import of the trust store password</source>
        <translation>der Import des Truststore-Passworts</translation>
    </message>
    <message>
        <source>the import of the key store password</source>
        <translation>der Import des Keystore-Passworts</translation>
    </message>
    <message>
        <source>the import of the agent name</source>
        <translation>der Import des Agentennamens</translation>
    </message>
    <message>
        <source>the agent could not be registered</source>
        <translation>der Agent konnte nicht registriert werden</translation>
    </message>
    <message>
        <source>%1 is a folder, where the agent&apos;s file of that name belongs</source>
        <translation>%1 ist ein Ordner, wo die gleichnamige Datei des Agenten hingehört</translation>
    </message>
    <message>
        <source>port %1 is held by %2, which is not the agent of this folder; it was not signalled</source>
        <translation>Port %1 ist von %2 belegt, das nicht der Agent dieses Ordners ist; es wurde kein Signal gesendet</translation>
    </message>
    <message>
        <source>port 0 is no port an agent can be reached on</source>
        <translation>Port 0 ist kein Port, auf dem ein Agent erreichbar ist</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a port from 1 to 65535</source>
        <translation>„%1“ ist kein Port von 1 bis 65535</translation>
    </message>
    <message>
        <source>the installation was interrupted</source>
        <translation>die Installation wurde unterbrochen</translation>
    </message>
    <message>
        <source>no absolute installation folder is given</source>
        <translation>es ist kein absoluter Installationsordner angegeben</translation>
    </message>
    <message>
        <source>the installation folder %1 lies inside the installer</source>
        <translation>der Installationsordner %1 liegt im Installationsprogramm</translation>
    </message>
    <message>
        <source>the agent registered as %1 runs from another installation folder, %2; replacing that registration stops it</source>
        <translation>der als %1 registrierte Agent läuft aus einem anderen Installationsordner, %2; wird diese Registrierung ersetzt, stoppt er</translation>
    </message>
    <message>
        <source>port %1 is in use by %2 (process %3)</source>
        <translation>Port %1 wird von %2 belegt (Prozess %3)</translation>
    </message>
    <message>
        <source>a program</source>
        <translation>einem Programm</translation>
    </message>
    <message>
        <source>undoing it failed: </source>
        <translation>das Rückgängigmachen ist fehlgeschlagen: </translation>
    </message>
    <message>
        <source>; undoing it failed: </source>
        <translation>; das Rückgängigmachen ist fehlgeschlagen: </translation>
    </message>
</context>
<context>
    <name>InstallationLog</name>
    <message>
        <source>The installation log is not saved inside the installer&apos;s bundle %1</source>
        <translation>Das Installationsprotokoll wird nicht im Paket des Installationsprogramms %1 gespeichert</translation>
    </message>
    <message>
        <source>The installation log could not be written to %1: %2</source>
        <translation>Das Installationsprotokoll konnte nicht nach %1 geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>InstallationManifest</name>
    <message>
        <source>The manifest %1 is not trusted and was not used (%2)</source>
        <translation>Dem Manifest %1 wird nicht vertraut, es wurde nicht verwendet (%2)</translation>
    </message>
    <message>
        <source>it is no manifest</source>
        <translation>es ist kein Manifest</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no file of the folder</source>
        <translation>„%1“ ist keine Datei des Ordners</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no log of this user&apos;s</source>
        <translation>„%1“ ist kein Protokoll dieses Benutzers</translation>
    </message>
</context>
<context>
    <name>InstallationOutcome</name>
    <message>
        <source>Stopping the running agent</source>
        <translation>Der laufende Agent wird angehalten</translation>
    </message>
    <message>
        <source>Archiving the settings</source>
        <translation>Die Einstellungen werden archiviert</translation>
    </message>
    <message>
        <source>Copying the agent&apos;s files</source>
        <translation>Die Dateien des Agenten werden kopiert</translation>
    </message>
    <message>
        <source>Writing the settings</source>
        <translation>Die Einstellungen werden geschrieben</translation>
    </message>
    <message>
        <source>Handing over the passwords</source>
        <translation>Die Passwörter werden übergeben</translation>
    </message>
    <message>
        <source>Registering the agent</source>
        <translation>Der Agent wird registriert</translation>
    </message>
    <message>
        <source>Waiting for the agent to answer</source>
        <translation>Es wird auf die Antwort des Agenten gewartet</translation>
    </message>
    <message>
        <source>Installation completed. The agent is registered as %1 for port %2; whether it answers was not checked.</source>
        <translation>Installation abgeschlossen. Der Agent ist als %1 für Port %2 registriert; ob er antwortet, wurde nicht geprüft.</translation>
    </message>
    <message>
        <source>Installation completed. The agent runs on port %1.</source>
        <translation>Installation abgeschlossen. Der Agent läuft auf Port %1.</translation>
    </message>
    <message>
        <source>Installation completed. The agent runs on port %1 (registered as %2).</source>
        <translation>Installation abgeschlossen. Der Agent läuft auf Port %1 (registriert als %2).</translation>
    </message>
    <message>
        <source>Installation completed, but the agent is not registered: no service manager answers. Start it with &quot;%1&quot;.</source>
        <translation>Installation abgeschlossen, aber der Agent ist nicht registriert: Kein Dienstmanager antwortet. Starten Sie ihn mit „%1“.</translation>
    </message>
    <message>
        <source>Installation completed, not verified: the agent is registered as %1 for port %2 and was started; whether it runs and answers was not checked.</source>
        <translation>Installation abgeschlossen, nicht überprüft: Der Agent ist als %1 für Port %2 registriert und wurde gestartet; ob er läuft und antwortet, wurde nicht geprüft.</translation>
    </message>
    <message>
        <source>Installation failed: %1. Nothing was changed.</source>
        <translation>Installation fehlgeschlagen: %1. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Installation failed: %1. The earlier installation was restored and its agent runs again on port %2.</source>
        <translation>Installation fehlgeschlagen: %1. Die frühere Installation wurde wiederhergestellt, und ihr Agent läuft wieder auf Port %2.</translation>
    </message>
    <message>
        <source>Installation failed: %1. The earlier installation was restored.</source>
        <translation>Installation fehlgeschlagen: %1. Die frühere Installation wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Installation failed: %1.</source>
        <translation>Installation fehlgeschlagen: %1.</translation>
    </message>
    <message>
        <source>Installation failed: the Java runtime is too old for the agent.</source>
        <translation>Installation fehlgeschlagen: Die Java-Laufzeitumgebung ist für den Agenten zu alt.</translation>
    </message>
    <message>
        <source>Installation failed: %1. The earlier installation was restored; no service manager answers, so its agent was started from its folder and runs as process %2 on port %3.</source>
        <translation>Installation fehlgeschlagen: %1. Die frühere Installation wurde wiederhergestellt; kein Dienstmanager antwortet, daher wurde ihr Agent aus seinem Ordner gestartet und läuft als Prozess %2 auf Port %3.</translation>
    </message>
    <message>
        <source>Installation failed: %1. The earlier installation was restored; its agent, which ran without a service manager, was started again from its folder and runs as process %2 on port %3.</source>
        <translation>Installation fehlgeschlagen: %1. Die frühere Installation wurde wiederhergestellt; ihr Agent, der ohne Dienstmanager lief, wurde wieder aus seinem Ordner gestartet und läuft als Prozess %2 auf Port %3.</translation>
    </message>
    <message>
        <source>Installation interrupted: the earlier installation was restored; its agent, which ran without a service manager, was started again from its folder and runs as process %1 on port %2.</source>
        <translation>Installation unterbrochen: Die frühere Installation wurde wiederhergestellt; ihr Agent, der ohne Dienstmanager lief, wurde wieder aus seinem Ordner gestartet und läuft als Prozess %1 auf Port %2.</translation>
    </message>
    <message>
        <source>Installation interrupted: %1.</source>
        <translation>Installation unterbrochen: %1.</translation>
    </message>
    <message>
        <source>Installation interrupted: the earlier installation was restored; no service manager answers, so its agent was started from its folder and runs as process %1 on port %2.</source>
        <translation>Installation unterbrochen: Die frühere Installation wurde wiederhergestellt; kein Dienstmanager antwortet, daher wurde ihr Agent aus seinem Ordner gestartet und läuft als Prozess %1 auf Port %2.</translation>
    </message>
    <message>
        <source>Installation interrupted: the earlier installation was restored and its agent runs again on port %1.</source>
        <translation>Installation unterbrochen: Die frühere Installation wurde wiederhergestellt, und ihr Agent läuft wieder auf Port %1.</translation>
    </message>
    <message>
        <source>Installation interrupted: the earlier installation was restored.</source>
        <translation>Installation unterbrochen: Die frühere Installation wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Installation interrupted: it was undone, nothing was installed.</source>
        <translation>Installation unterbrochen: Sie wurde rückgängig gemacht, es wurde nichts installiert.</translation>
    </message>
</context>
<context>
    <name>InstallationSteps</name>
    <message>
        <source>Can&apos;t keep a copy of %1 in %2: %3</source>
        <translation>Eine Kopie von %1 kann nicht in %2 aufbewahrt werden: %3</translation>
    </message>
    <message>
        <source>Can&apos;t remove %1</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Can&apos;t restore %1: %2</source>
        <translation>%1 kann nicht wiederhergestellt werden: %2</translation>
    </message>
    <message>
        <source>Restoring the earlier files: %1</source>
        <translation>Wiederherstellen der früheren Dateien: %1</translation>
    </message>
    <message>
        <source>Restoring the earlier registration: %1</source>
        <translation>Wiederherstellen der früheren Registrierung: %1</translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Putting back the removed files: %1</source>
        <translation>Zurücklegen der entfernten Dateien: %1</translation>
    </message>
    <message>
        <source>An earlier uninstallation from %1 was interrupted; it was finished</source>
        <translation>Eine frühere Deinstallation aus %1 wurde unterbrochen; sie wurde abgeschlossen</translation>
    </message>
    <message>
        <source>An earlier installation into %1 was interrupted after its registration; it is kept, its agent runs (process %2)</source>
        <translation>Eine frühere Installation in %1 wurde nach ihrer Registrierung unterbrochen; sie bleibt erhalten, ihr Agent läuft (Prozess %2)</translation>
    </message>
    <message>
        <source>An earlier uninstallation from %1 was interrupted; the installation was restored</source>
        <translation>Eine frühere Deinstallation aus %1 wurde unterbrochen; die Installation wurde wiederhergestellt</translation>
    </message>
    <message>
        <source>An earlier installation into %1 was interrupted; the installation before it was restored</source>
        <translation>Eine frühere Installation in %1 wurde unterbrochen; die Installation davor wurde wiederhergestellt</translation>
    </message>
    <message>
        <source>An earlier uninstallation from %1 was interrupted; it could not be wholly undone: %2</source>
        <translation>Eine frühere Deinstallation aus %1 wurde unterbrochen; sie konnte nicht vollständig rückgängig gemacht werden: %2</translation>
    </message>
    <message>
        <source>An earlier installation into %1 was interrupted; it could not be wholly undone: %2</source>
        <translation>Eine frühere Installation in %1 wurde unterbrochen; sie konnte nicht vollständig rückgängig gemacht werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be made</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>InstallationTransaction</name>
    <message>
        <source>%1 is not the installer&apos;s own folder: %2</source>
        <translation>%1 ist nicht der eigene Ordner des Installationsprogramms: %2</translation>
    </message>
    <message>
        <source>Can&apos;t make %1</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Undoing the step %1</source>
        <translation>Rückgängigmachen des Schritts %1</translation>
    </message>
    <message>
        <source>it is a link</source>
        <translation>es ist ein Link</translation>
    </message>
</context>
<context>
    <name>InstallationViewController</name>
    <message>
        <source>Installation Settings</source>
        <translation>Installationseinstellungen</translation>
    </message>
    <message>
        <source>Where the agent is installed, the port it listens on, the database it reads with its driver files, and the folder it works in.</source>
        <translation>Wo der Agent installiert wird, an welchem Port er lauscht, welche Datenbank er mit welchen Treiberdateien liest und in welchem Ordner er arbeitet.</translation>
    </message>
    <message>
        <source>Installation &amp;Folder</source>
        <translation>Installations&amp;ordner</translation>
    </message>
    <message>
        <source>Installation Folder</source>
        <translation>Installationsordner</translation>
    </message>
    <message>
        <source>&amp;Port</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>1 to 65535</source>
        <translation>1 bis 65535</translation>
    </message>
    <message>
        <source>Database &amp;Vendor</source>
        <translation>Daten&amp;bankhersteller</translation>
    </message>
    <message>
        <source>Database Vendor</source>
        <translation>Datenbankhersteller</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Driver 2</source>
        <translation>Treiber 2</translation>
    </message>
    <message>
        <source>&amp;Kestrune Driver</source>
        <translation>&amp;Kestrune-Treiber</translation>
    </message>
    <message>
        <source>Kestrune Driver</source>
        <translation>Kestrune-Treiber</translation>
    </message>
    <message>
        <source>&amp;Working Folder</source>
        <translation>Arbeitsor&amp;dner</translation>
    </message>
    <message>
        <source>Working Folder</source>
        <translation>Arbeitsordner</translation>
    </message>
    <message>
        <source>Use &amp;SSL</source>
        <translation>&amp;SSL verwenden</translation>
    </message>
    <message>
        <source>&amp;Agent Name</source>
        <translation>Agent&amp;name</translation>
    </message>
    <message>
        <source>Agent Name</source>
        <translation>Agentname</translation>
    </message>
    <message>
        <source>Drivers (*.jar)</source>
        <translation>Treiber (*.jar)</translation>
    </message>
    <message>
        <source>Brellix Data Extractor Agent already exist in this location. How do you want to replace it?</source>
        <translation>Brellix Data Extractor Agent ist an diesem Ort bereits vorhanden. Wie möchten Sie ihn ersetzen?</translation>
    </message>
    <message>
        <source>Continue Installation</source>
        <translation>Installation fortsetzen</translation>
    </message>
    <message>
        <source>Replace (Keep Old Settings)</source>
        <translation>Ersetzen (alte Einstellungen behalten)</translation>
    </message>
    <message>
        <source>%1 Driver 1</source>
        <translation>%1-Treiber 1</translation>
    </message>
    <message>
        <source>%1 Driver</source>
        <translation>%1-Treiber</translation>
    </message>
    <message>
        <source>%1 Driver 2</source>
        <translation>%1-Treiber 2</translation>
    </message>
    <message>
        <source>%1 &amp;Driver 1</source>
        <translation>%1-&amp;Treiber 1</translation>
    </message>
    <message>
        <source>%1 &amp;Driver</source>
        <translation>%1-&amp;Treiber</translation>
    </message>
    <message>
        <source>%1 D&amp;river 2</source>
        <translation>%1-T&amp;reiber 2</translation>
    </message>
    <message>
        <source>The path must not hold a line break</source>
        <translation>Der Pfad darf keinen Zeilenumbruch enthalten</translation>
    </message>
    <message>
        <source>The folder lies inside the installer</source>
        <translation>Der Ordner liegt im Installationsprogramm</translation>
    </message>
    <message>
        <source>Choose a folder, not a file</source>
        <translation>Wählen Sie einen Ordner, keine Datei</translation>
    </message>
    <message>
        <source>A port from 1 to 65535</source>
        <translation>Ein Port von 1 bis 65535</translation>
    </message>
    <message>
        <source>Choose one of the listed vendors</source>
        <translation>Wählen Sie einen der aufgeführten Hersteller</translation>
    </message>
    <message>
        <source>Choose the driver file</source>
        <translation>Wählen Sie die Treiberdatei</translation>
    </message>
    <message>
        <source>The agent name %1</source>
        <translation>Der Agentname %1</translation>
    </message>
    <message>
        <source>Goes on to the SSL settings</source>
        <translation>Geht weiter zu den SSL-Einstellungen</translation>
    </message>
    <message>
        <source>Starts the installation</source>
        <translation>Startet die Installation</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
</context>
<context>
    <name>InstallatorNavigationController</name>
    <message>
        <source>Undoing the installation</source>
        <translation>Die Installation wird rückgängig gemacht</translation>
    </message>
    <message>
        <source>The installation is being undone; the installer ends when that is done.</source>
        <translation>Die Installation wird rückgängig gemacht; das Installationsprogramm endet, sobald das geschehen ist.</translation>
    </message>
    <message>
        <source>Wizard page</source>
        <translation>Assistentenseite</translation>
    </message>
    <message>
        <source>Installation progress</source>
        <translation>Installationsfortschritt</translation>
    </message>
    <message>
        <source>Installation steps</source>
        <translation>Installationsschritte</translation>
    </message>
    <message>
        <source>Leaves the installer</source>
        <translation>Verlässt das Installationsprogramm</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Goes back to the previous page</source>
        <translation>Geht zur vorigen Seite zurück</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Goes on to the next page</source>
        <translation>Geht zur nächsten Seite weiter</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Closes the installer</source>
        <translation>Schließt das Installationsprogramm</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>Möchten Sie das Programm wirklich beenden?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Unsupported Java version</source>
        <translation>Nicht unterstützte Java-Version</translation>
    </message>
    <message>
        <source>Update Java</source>
        <translation>Java aktualisieren</translation>
    </message>
    <message>
        <source>No JDK installed</source>
        <translation>Kein JDK installiert</translation>
    </message>
    <message>
        <source>Download Java</source>
        <translation>Java herunterladen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Starting the installation</source>
        <translation>Die Installation wird gestartet</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>&amp;Install</source>
        <translation>&amp;Installieren</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Fertigstellen</translation>
    </message>
    <message>
        <source>[%1/%2] %3</source>
        <translation>[%1/%2] %3</translation>
    </message>
    <message>
        <source>%1 (%2 s)</source>
        <translation>%1 (%2 s)</translation>
    </message>
    <message>
        <source>Installation completed</source>
        <translation>Installation abgeschlossen</translation>
    </message>
    <message>
        <source>Installation failed</source>
        <translation>Installation fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>Use the StartAgent.sh script to launch the service.
Use the RestartAgent.sh script to restart the service.
Use the StopAgent.sh script to stop the service.
</source>
        <translation>Verwenden Sie das Skript StartAgent.sh, um den Dienst zu starten.
Verwenden Sie das Skript RestartAgent.sh, um den Dienst neu zu starten.
Verwenden Sie das Skript StopAgent.sh, um den Dienst anzuhalten.
</translation>
    </message>
</context>
<context>
    <name>InstalledSettings</name>
    <message>
        <source>Can&apos;t read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is larger than %1 bytes</source>
        <translation>die Datei ist größer als %1 Byte</translation>
    </message>
    <message>
        <source>%1:%2: the port line &quot;%3&quot; holds no port number, so the agent that may run on it cannot be stopped; nothing was changed</source>
        <translation>%1:%2: Die Port-Zeile „%3“ enthält keine Portnummer, daher kann der Agent, der darauf laufen mag, nicht gestoppt werden; es wurde nichts geändert</translation>
    </message>
</context>
<context>
    <name>JournalTrust</name>
    <message>
        <source>The journal %1 is not trusted and was not used (%2); remove it if no installation runs</source>
        <translation>Dem Journal %1 wird nicht vertraut, es wurde nicht verwendet (%2); entfernen Sie es, wenn keine Installation läuft</translation>
    </message>
    <message>
        <source>The pending installation %1 is not followed (%2)</source>
        <translation>Der anstehenden Installation %1 wird nicht gefolgt (%2)</translation>
    </message>
    <message>
        <source>%1 holds a NUL byte</source>
        <translation>%1 enthält ein NUL-Byte</translation>
    </message>
    <message>
        <source>label &quot;%1&quot; is not the agent&apos;s label %2</source>
        <translation>label „%1“ ist nicht das Label %2 des Agenten</translation>
    </message>
    <message>
        <source>definitionPath &quot;%1&quot; is not the service manager&apos;s definition %2</source>
        <translation>definitionPath „%1“ ist nicht die Definition %2 des Dienstmanagers</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; lies outside %3</source>
        <translation>%1 „%2“ liegt außerhalb von %3</translation>
    </message>
    <message>
        <source>%1 is a link</source>
        <translation>%1 ist ein Link</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no absolute path</source>
        <translation>„%1“ ist kein absoluter Pfad</translation>
    </message>
</context>
<context>
    <name>LaunchdServiceManager</name>
    <message>
        <source>No GUI session of this user answers (launchctl print %1 finds none, as over ssh or from a launch daemon), so the agent does not run as the launch agent %2: launch agents run only for a user logged in at the Mac. Log in at the Mac and run the installer there, or start the agent with &quot;%3&quot;.</source>
        <translation>Keine grafische Sitzung dieses Benutzers antwortet (launchctl print %1 findet keine, wie über ssh oder aus einem Launch Daemon), daher läuft der Agent nicht als Launch Agent %2: Launch Agents laufen nur für einen am Mac angemeldeten Benutzer. Melden Sie sich am Mac an und führen Sie das Installationsprogramm dort aus, oder starten Sie den Agenten mit „%3“.</translation>
    </message>
    <message>
        <source>launch agent</source>
        <translation>Launch Agent</translation>
    </message>
    <message>
        <source>launchctl could not be started</source>
        <translation>launchctl konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>launchctl load %1 failed (exit status %2)</source>
        <translation>launchctl load %1 ist fehlgeschlagen (Exit-Status %2)</translation>
    </message>
    <message>
        <source>launchctl load %1 failed: %2</source>
        <translation>launchctl load %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>no GUI session answers for launchd&apos;s launch agents</source>
        <translation>keine grafische Sitzung antwortet für die Launch Agents von launchd</translation>
    </message>
    <message>
        <source>the launch agent %1 still runs %2 s after launchctl remove</source>
        <translation>der Launch Agent %1 läuft %2 s nach launchctl remove noch</translation>
    </message>
    <message>
        <source>the launch-agent template has no &quot;Label&quot;</source>
        <translation>die Launch-Agent-Vorlage hat kein „Label“</translation>
    </message>
    <message>
        <source>%1 (the agent&apos;s error output), and the agent&apos;s own log in its installation folder</source>
        <translation>%1 (die Fehlerausgabe des Agenten) und das eigene Protokoll des Agenten in seinem Installationsordner</translation>
    </message>
</context>
<context>
    <name>LicenseAgreementViewController</name>
    <message>
        <source>Licence Agreement</source>
        <translation>Lizenzvereinbarung</translation>
    </message>
    <message>
        <source>Licence Agreement Text</source>
        <translation>Text der Lizenzvereinbarung</translation>
    </message>
    <message>
        <source>Brellix Data Extractor Agent - Licence Agreement

1. Grant. Brellix grants you a non-exclusive, non-transferable licence to install and run the Brellix Data Extractor Agent (the &quot;Agent&quot;) on computers that you own or control, for reading data from your own databases.

2. Restrictions. You may not sell, rent or sublicense the Agent, and you may not remove its notices. You may not reverse engineer it except where the law allows you to.

3. Your data. The Agent reads the databases you configure and sends their data only to the controller you name. You are responsible for having the right to read and transfer that data.

4. No warranty. The Agent is provided &quot;as is&quot;, without any warranty, express or implied, including fitness for a particular purpose.

5. Limitation of liability. Brellix is not liable for any indirect, incidental or consequential damages, or for lost data or profits, arising from the use of the Agent.

6. Termination. This licence ends when you stop complying with it. You must then uninstall the Agent.

By ticking the box below you accept these terms.</source>
        <translation>Brellix Data Extractor Agent – Lizenzvereinbarung

1. Gewährung. Brellix gewährt Ihnen eine nicht ausschließliche, nicht übertragbare Lizenz, den Brellix Data Extractor Agent (den „Agenten“) auf Computern zu installieren und auszuführen, die Ihnen gehören oder die Sie kontrollieren, um Daten aus Ihren eigenen Datenbanken zu lesen.

2. Einschränkungen. Sie dürfen den Agenten weder verkaufen, vermieten noch unterlizenzieren, und Sie dürfen seine Hinweise nicht entfernen. Sie dürfen ihn nicht zurückentwickeln, außer wo das Gesetz es Ihnen erlaubt.

3. Ihre Daten. Der Agent liest die Datenbanken, die Sie einrichten, und sendet ihre Daten nur an den Controller, den Sie angeben. Sie sind dafür verantwortlich, dass Sie diese Daten lesen und übertragen dürfen.

4. Keine Gewährleistung. Der Agent wird „wie besehen“ bereitgestellt, ohne jede ausdrückliche oder stillschweigende Gewährleistung, einschließlich der Eignung für einen bestimmten Zweck.

5. Haftungsbeschränkung. Brellix haftet nicht für indirekte, beiläufige oder Folgeschäden oder für verlorene Daten oder Gewinne, die aus der Verwendung des Agenten entstehen.

6. Beendigung. Diese Lizenz endet, sobald Sie sie nicht mehr einhalten. Sie müssen den Agenten dann deinstallieren.

Indem Sie das Kästchen unten ankreuzen, stimmen Sie diesen Bedingungen zu.</translation>
    </message>
    <message>
        <source>I &amp;accept the terms of the licence agreement</source>
        <translation>Ich akzeptiere die &amp;Bedingungen der Lizenzvereinbarung</translation>
    </message>
</context>
<context>
    <name>PortHolder</name>
    <message>
        <source>port %1 is in use by a program that this user cannot see</source>
        <translation>Port %1 wird von einem Programm belegt, das dieser Benutzer nicht sehen kann</translation>
    </message>
    <message>
        <source>port %1 is in use by another program of this user</source>
        <translation>Port %1 wird von einem anderen Programm dieses Benutzers belegt</translation>
    </message>
    <message>
        <source>port %1 is in use by a program of another user (uid %2)</source>
        <translation>Port %1 wird von einem Programm eines anderen Benutzers belegt (uid %2)</translation>
    </message>
    <message>
        <source>port %1 is in use by a program of the user %2 (uid %3)</source>
        <translation>Port %1 wird von einem Programm des Benutzers %2 belegt (uid %3)</translation>
    </message>
</context>
<context>
    <name>ProcessIdentity</name>
    <message>
        <source>process %1</source>
        <translation>Prozess %1</translation>
    </message>
    <message>
        <source>a program</source>
        <translation>ein Programm</translation>
    </message>
    <message>
        <source>%1 (process %2, user %3)</source>
        <translation>%1 (Prozess %2, Benutzer %3)</translation>
    </message>
</context>
<context>
    <name>ResultFile</name>
    <message>
        <source>Can&apos;t write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>ResultJson</name>
    <message>
        <source>%1 is one of the installer&apos;s own files</source>
        <translation>%1 ist eine der eigenen Dateien des Installationsprogramms</translation>
    </message>
    <message>
        <source>The result file was not written: %1</source>
        <translation>Die Ergebnisdatei wurde nicht geschrieben: %1</translation>
    </message>
</context>
<context>
    <name>SafeFolder</name>
    <message>
        <source>%1 belongs to %2 (mode %3), not to %4: a folder the installer acts in must be the user&apos;s own and writable by nobody else</source>
        <translation>%1 gehört %2 (Modus %3), nicht %4: Ein Ordner, in dem das Installationsprogramm arbeitet, muss dem Benutzer selbst gehören und darf für niemanden sonst beschreibbar sein</translation>
    </message>
    <message>
        <source>%1 (owner %2, mode %3) may be written by other users: a folder the installer acts in must be writable by nobody else</source>
        <translation>%1 (Eigentümer %2, Modus %3) ist für andere Benutzer beschreibbar: Ein Ordner, in dem das Installationsprogramm arbeitet, darf für niemanden sonst beschreibbar sein</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 is a link</source>
        <translation>%1 ist ein Link</translation>
    </message>
    <message>
        <source>%1 is no regular file</source>
        <translation>%1 ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>%1 belongs to %2, not to %3</source>
        <translation>%1 gehört %2, nicht %3</translation>
    </message>
    <message>
        <source>%1 has mode %2, not 0600</source>
        <translation>%1 hat den Modus %2, nicht 0600</translation>
    </message>
    <message>
        <source>Can&apos;t read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1: it is a link</source>
        <translation>%1: es ist ein Link</translation>
    </message>
    <message>
        <source>%1: it is no regular file</source>
        <translation>%1: es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>%1: it is larger than %2 bytes</source>
        <translation>%1: die Datei ist größer als %2 Byte</translation>
    </message>
    <message>
        <source>Can&apos;t make a folder in %1</source>
        <translation>In %1 kann kein Ordner angelegt werden</translation>
    </message>
    <message>
        <source>Can&apos;t remove %1</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
</context>
<context>
    <name>ServiceManager</name>
    <message>
        <source>the agent&apos;s own log in its installation folder</source>
        <translation>das eigene Protokoll des Agenten in seinem Installationsordner</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source> (given &quot;%1&quot;)</source>
        <translation> (angegeben: „%1“)</translation>
    </message>
    <message>
        <source>is not valid UTF-8</source>
        <translation>ist kein gültiges UTF-8</translation>
    </message>
    <message>
        <source>is not a key=value line</source>
        <translation>ist keine Zeile der Form Schlüssel=Wert</translation>
    </message>
    <message>
        <source>the line has no key before &quot;=&quot;</source>
        <translation>die Zeile hat keinen Schlüssel vor „=“</translation>
    </message>
    <message>
        <source>is not a known key (known keys: %1)</source>
        <translation>ist kein bekannter Schlüssel (bekannte Schlüssel: %1)</translation>
    </message>
    <message>
        <source>holds a NUL byte</source>
        <translation>enthält ein NUL-Byte</translation>
    </message>
    <message>
        <source>is given twice (first on line %1)</source>
        <translation>ist doppelt angegeben (zuerst in Zeile %1)</translation>
    </message>
    <message>
        <source>the settings file cannot be read: </source>
        <translation>die Einstellungsdatei kann nicht gelesen werden: </translation>
    </message>
    <message>
        <source>the settings file must be a regular file</source>
        <translation>die Einstellungsdatei muss eine reguläre Datei sein</translation>
    </message>
    <message>
        <source>the settings file must be at most 1 MiB</source>
        <translation>die Einstellungsdatei darf höchstens 1 MiB groß sein</translation>
    </message>
    <message>
        <source> (kept from the installed agent settings file)</source>
        <translation> (aus der installierten Einstellungsdatei des Agenten übernommen)</translation>
    </message>
    <message>
        <source>must be on or off</source>
        <translation>muss on oder off sein</translation>
    </message>
    <message>
        <source>holds no installed agent settings file to keep (leave out --keep-old-settings for a new installation)</source>
        <translation>enthält keine installierte Einstellungsdatei des Agenten, die behalten werden könnte (lassen Sie --keep-old-settings für eine neue Installation weg)</translation>
    </message>
    <message>
        <source>is required for a first installation (no agent settings file is installed in %1)</source>
        <translation>ist für eine Erstinstallation erforderlich (in %1 ist keine Einstellungsdatei des Agenten installiert)</translation>
    </message>
    <message>
        <source>is required with ssl on</source>
        <translation>ist mit ssl on erforderlich</translation>
    </message>
    <message>
        <source>is only taken with ssl on</source>
        <translation>gilt nur mit ssl on</translation>
    </message>
    <message>
        <source>%1 more refusals are not listed</source>
        <translation>%1 weitere Zurückweisungen werden nicht aufgeführt</translation>
    </message>
</context>
<context>
    <name>SettingsRewrite</name>
    <message>
        <source>The port is not a number from 1 to 65535 and is not written</source>
        <translation>Der Port ist keine Zahl von 1 bis 65535 und wird nicht geschrieben</translation>
    </message>
    <message>
        <source>The value of %1 holds a line break and is not written</source>
        <translation>Der Wert von %1 enthält einen Zeilenumbruch und wird nicht geschrieben</translation>
    </message>
</context>
<context>
    <name>SettingsValidation</name>
    <message>
        <source>lies inside the installer&apos;s bundle %1</source>
        <translation>liegt im Paket %1 des Installationsprogramms</translation>
    </message>
    <message>
        <source>must not be empty</source>
        <translation>darf nicht leer sein</translation>
    </message>
    <message>
        <source>holds a line break</source>
        <translation>enthält einen Zeilenumbruch</translation>
    </message>
    <message>
        <source>must not begin or end with a blank</source>
        <translation>darf nicht mit einem Leerzeichen beginnen oder enden</translation>
    </message>
    <message>
        <source>%1 lies in a folder macOS protects: the agent, started by launchd, cannot read it without Full Disk Access.</source>
        <translation>%1 liegt in einem Ordner, den macOS schützt: Der von launchd gestartete Agent kann ihn ohne Festplattenvollzugriff nicht lesen.</translation>
    </message>
    <message>
        <source>holds a NUL byte</source>
        <translation>enthält ein NUL-Byte</translation>
    </message>
    <message>
        <source>is empty</source>
        <translation>ist leer</translation>
    </message>
    <message>
        <source>must be an absolute path</source>
        <translation>muss ein absoluter Pfad sein</translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation>existiert nicht</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>is a file, not a folder</source>
        <translation>ist eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>is required</source>
        <translation>ist erforderlich</translation>
    </message>
    <message>
        <source>must not be 0: no agent can be reached on port 0</source>
        <translation>darf nicht 0 sein: Auf Port 0 ist kein Agent erreichbar</translation>
    </message>
    <message>
        <source>must be a number from 1 to 65535 in plain digits</source>
        <translation>muss eine Zahl von 1 bis 65535 in einfachen Ziffern sein</translation>
    </message>
    <message>
        <source>must lie within 1 to 65535</source>
        <translation>muss zwischen 1 und 65535 liegen</translation>
    </message>
    <message>
        <source>must be one of Oracle, Teradata, Netezza, Greenplum, Vertica, MS SQL Server (or SQLSERVER)</source>
        <translation>muss Oracle, Teradata, Netezza, Greenplum, Vertica oder MS SQL Server (oder SQLSERVER) sein</translation>
    </message>
    <message>
        <source>is only taken with the vendor Teradata</source>
        <translation>gilt nur beim Hersteller Teradata</translation>
    </message>
</context>
<context>
    <name>SetupSSLViewController</name>
    <message>
        <source>SSL Settings</source>
        <translation>SSL-Einstellungen</translation>
    </message>
    <message>
        <source>The agent shows the controller the certificate named here from its key store, and checks the controller against its trust store.</source>
        <translation>Der Agent zeigt dem Controller das hier genannte Zertifikat aus seinem Keystore und prüft den Controller anhand seines Truststores.</translation>
    </message>
    <message>
        <source>&amp;Trust Store</source>
        <translation>&amp;Truststore</translation>
    </message>
    <message>
        <source>Trust Store</source>
        <translation>Truststore</translation>
    </message>
    <message>
        <source>Trust Store &amp;Password</source>
        <translation>Truststore-&amp;Passwort</translation>
    </message>
    <message>
        <source>Trust Store Password</source>
        <translation>Truststore-Passwort</translation>
    </message>
    <message>
        <source>&amp;Key Store</source>
        <translation>&amp;Keystore</translation>
    </message>
    <message>
        <source>Key Store</source>
        <translation>Keystore</translation>
    </message>
    <message>
        <source>Key Store Pa&amp;ssword</source>
        <translation>Keystore-Pa&amp;sswort</translation>
    </message>
    <message>
        <source>Key Store Password</source>
        <translation>Keystore-Passwort</translation>
    </message>
    <message>
        <source>Certificate &amp;Name</source>
        <translation>Zertifikats&amp;name</translation>
    </message>
    <message>
        <source>Certificate Name</source>
        <translation>Zertifikatsname</translation>
    </message>
    <message>
        <source>Key stores (*.jks *.p12 *.pfx *.keystore)</source>
        <translation>Keystores (*.jks *.p12 *.pfx *.keystore)</translation>
    </message>
    <message>
        <source>The path must not hold a line break</source>
        <translation>Der Pfad darf keinen Zeilenumbruch enthalten</translation>
    </message>
    <message>
        <source>Choose the store file</source>
        <translation>Wählen Sie die Store-Datei</translation>
    </message>
    <message>
        <source>Enter the password</source>
        <translation>Geben Sie das Passwort ein</translation>
    </message>
    <message>
        <source>The name must not hold a line break</source>
        <translation>Der Name darf keinen Zeilenumbruch enthalten</translation>
    </message>
    <message>
        <source>Enter the certificate name</source>
        <translation>Geben Sie den Zertifikatsnamen ein</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Starts the installation</source>
        <translation>Startet die Installation</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>logind did not enable lingering: %1</source>
        <translation>logind hat Lingering nicht eingeschaltet: %1</translation>
    </message>
    <message>
        <source>Lingering is on for %1: the agent keeps running after %1 logs out and starts at boot.</source>
        <translation>Lingering ist für %1 eingeschaltet: Der Agent läuft weiter, nachdem %1 sich abmeldet, und startet beim Hochfahren.</translation>
    </message>
    <message>
        <source>Lingering is off for %1: the agent stops when %1&apos;s last session ends and does not start at boot. To keep it running, run &quot;loginctl enable-linger %1&quot; (or install with --enable-linger).</source>
        <translation>Lingering ist für %1 ausgeschaltet: Der Agent hält an, wenn die letzte Sitzung von %1 endet, und startet nicht beim Hochfahren. Damit er weiterläuft, führen Sie „loginctl enable-linger %1“ aus (oder installieren Sie mit --enable-linger).</translation>
    </message>
    <message>
        <source>No logind answers here (%1), so lingering cannot be told: without it the agent stops when %2&apos;s last session ends and does not start at boot.</source>
        <translation>Hier antwortet kein logind (%1), daher lässt sich Lingering nicht feststellen: Ohne Lingering hält der Agent an, wenn die letzte Sitzung von %2 endet, und startet nicht beim Hochfahren.</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>--installation-folder must be an absolute path (given &quot;%1&quot;)</source>
        <translation>--installation-folder muss ein absoluter Pfad sein (angegeben: „%1“)</translation>
    </message>
    <message>
        <source>Installation folder: %1 (%2)</source>
        <translation>Installationsordner: %1 (%2)</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installiert</translation>
    </message>
    <message>
        <source>no agent installed</source>
        <translation>kein Agent installiert</translation>
    </message>
    <message>
        <source>Service manager: none answers in this session</source>
        <translation>Dienstmanager: In dieser Sitzung antwortet keiner</translation>
    </message>
    <message>
        <source>Service manager: %1</source>
        <translation>Dienstmanager: %1</translation>
    </message>
    <message>
        <source>Registered: no, %1 runs the agent from %2</source>
        <translation>Registriert: nein, %1 führt den Agenten aus %2 aus</translation>
    </message>
    <message>
        <source>Registered: %1 (%2)%3</source>
        <translation>Registriert: %1 (%2)%3</translation>
    </message>
    <message>
        <source>, starts at login</source>
        <translation>, startet bei der Anmeldung</translation>
    </message>
    <message>
        <source>, not started at login</source>
        <translation>, startet nicht bei der Anmeldung</translation>
    </message>
    <message>
        <source>Running: yes, main process %1%2</source>
        <translation>Läuft: ja, Hauptprozess %1%2</translation>
    </message>
    <message>
        <source>, since %1</source>
        <translation>, seit %1</translation>
    </message>
    <message>
        <source>Running: no</source>
        <translation>Läuft: nein</translation>
    </message>
    <message>
        <source>Answers on port %1: %2</source>
        <translation>Antwortet auf Port %1: %2</translation>
    </message>
    <message>
        <source>Answers: unknown, the agent settings file names no port</source>
        <translation>Antwortet: unbekannt, die Einstellungsdatei des Agenten nennt keinen Port</translation>
    </message>
    <message>
        <source>Output: %1</source>
        <translation>Ausgabe: %1</translation>
    </message>
    <message>
        <source>Lingering: on, the agent outlives %1&apos;s sessions and starts at boot</source>
        <translation>Lingering: ein, der Agent überdauert die Sitzungen von %1 und startet beim Hochfahren</translation>
    </message>
</context>
<context>
    <name>StopStep</name>
    <message>
        <source>Starting the earlier agent again: %1</source>
        <translation>Erneuter Start des früheren Agenten: %1</translation>
    </message>
    <message>
        <source>Port %1 answers already: the earlier agent is not started again</source>
        <translation>Port %1 antwortet bereits: der frühere Agent wird nicht erneut gestartet</translation>
    </message>
    <message>
        <source>The earlier agent, which ran without a service manager, is not started again: no agent in %1</source>
        <translation>Der frühere Agent, der ohne Dienstmanager lief, wird nicht erneut gestartet: kein Agent in %1</translation>
    </message>
    <message>
        <source>Starting the earlier agent again from %1: %2</source>
        <translation>Erneuter Start des früheren Agenten aus %1: %2</translation>
    </message>
    <message>
        <source>The earlier agent ran without a service manager: it was started again from %1 as process %2 for port %3, as its StartAgent.sh starts it</source>
        <translation>Der frühere Agent lief ohne Dienstmanager: er wurde aus %1 als Prozess %2 für Port %3 erneut gestartet, wie sein StartAgent.sh ihn startet</translation>
    </message>
</context>
<context>
    <name>SystemdUserManager</name>
    <message>
        <source>Can&apos;t register the agent with systemd: %1.</source>
        <translation>Der Agent kann nicht bei systemd registriert werden: %1.</translation>
    </message>
    <message>
        <source>Can&apos;t write the service unit %1: %2</source>
        <translation>Die Dienst-Unit %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Can&apos;t remove the service unit %1: %2</source>
        <translation>Die Dienst-Unit %1 kann nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>No systemd user manager answers in this session, so the agent does not run as the service %1. Start it with &quot;%2&quot;.</source>
        <translation>In dieser Sitzung antwortet kein systemd-Benutzermanager, daher läuft der Agent nicht als Dienst %1. Starten Sie ihn mit „%2“.</translation>
    </message>
    <message>
        <source>the program &quot;%1&quot; is not an absolute path</source>
        <translation>das Programm „%1“ ist kein absoluter Pfad</translation>
    </message>
    <message>
        <source>systemd can&apos;t start a program whose path holds quotes, backslashes or control characters: %1</source>
        <translation>systemd kann kein Programm starten, dessen Pfad Anführungszeichen, Backslashes oder Steuerzeichen enthält: %1</translation>
    </message>
    <message>
        <source>the label &quot;%1&quot; can&apos;t name a systemd unit</source>
        <translation>das Label „%1“ kann keine systemd-Unit benennen</translation>
    </message>
    <message>
        <source>the launch-agent template has no &quot;Label&quot;</source>
        <translation>die Launch-Agent-Vorlage hat kein „Label“</translation>
    </message>
    <message>
        <source>the launch-agent template has no &quot;ProgramArguments&quot;</source>
        <translation>die Launch-Agent-Vorlage hat keine „ProgramArguments“</translation>
    </message>
    <message>
        <source>systemd user unit</source>
        <translation>systemd-Benutzer-Unit</translation>
    </message>
    <message>
        <source>a systemd user manager runs in this session, but %1 can&apos;t be run</source>
        <translation>in dieser Sitzung läuft ein systemd-Benutzermanager, aber %1 kann nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>no systemd user manager answers</source>
        <translation>kein systemd-Benutzermanager antwortet</translation>
    </message>
    <message>
        <source>loginctl enable-linger ended with exit status %1</source>
        <translation>loginctl enable-linger endete mit Exit-Status %1</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>Exit-Status %1</translation>
    </message>
    <message>
        <source>%1 failed (exit status %2)</source>
        <translation>%1 ist fehlgeschlagen (Exit-Status %2)</translation>
    </message>
</context>
<context>
    <name>Task</name>
    <message>
        <source>Can&apos;t start %1: %2</source>
        <translation>%1 kann nicht gestartet werden: %2</translation>
    </message>
</context>
<context>
    <name>TextFile</name>
    <message>
        <source>Can&apos;t read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Can&apos;t read %1: the text does not decode</source>
        <translation>%1 kann nicht gelesen werden: Der Text lässt sich nicht dekodieren</translation>
    </message>
    <message>
        <source>the text does not decode</source>
        <translation>der Text lässt sich nicht dekodieren</translation>
    </message>
</context>
<context>
    <name>UiHost</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>Uninstall</name>
    <message>
        <source>--installation-folder must be an absolute path (given &quot;%1&quot;)</source>
        <translation>--installation-folder muss ein absoluter Pfad sein (angegeben: „%1“)</translation>
    </message>
    <message>
        <source>the installation folder %1 lies inside the installer; nothing was removed</source>
        <translation>der Installationsordner %1 liegt im Installationsprogramm; es wurde nichts entfernt</translation>
    </message>
    <message>
        <source>%1 holds no installation of the agent; nothing was removed</source>
        <translation>%1 enthält keine Installation des Agenten; es wurde nichts entfernt</translation>
    </message>
    <message>
        <source>%1; nothing was removed</source>
        <translation>%1; es wurde nichts entfernt</translation>
    </message>
    <message>
        <source>Another installation is running (process %1); nothing was removed</source>
        <translation>Eine andere Installation läuft (Prozess %1); es wurde nichts entfernt</translation>
    </message>
    <message>
        <source>Can&apos;t take the installation lock %1</source>
        <translation>Die Installationssperre %1 kann nicht gesetzt werden</translation>
    </message>
    <message>
        <source>Stopping the agent and removing the %1 %2</source>
        <translation>Der Agent wird angehalten und %1 %2 entfernt</translation>
    </message>
    <message>
        <source>The %1 %2 runs the agent from %3: it stays registered</source>
        <translation>%1 %2 führt den Agenten aus %3 aus: die Registrierung bleibt bestehen</translation>
    </message>
    <message>
        <source>Removing the agent&apos;s files</source>
        <translation>Die Dateien des Agenten werden entfernt</translation>
    </message>
    <message>
        <source>%1 has changed since the installation: it stays</source>
        <translation>%1 wurde seit der Installation geändert: die Datei bleibt</translation>
    </message>
    <message>
        <source>%1 could not be deleted wholly</source>
        <translation>%1 konnte nicht vollständig gelöscht werden</translation>
    </message>
    <message>
        <source>Uninstalled the agent from %1.</source>
        <translation>Der Agent wurde aus %1 deinstalliert.</translation>
    </message>
    <message>
        <source>Kept (remove them with --purge): %1</source>
        <translation>Behalten (mit --purge entfernen): %1</translation>
    </message>
    <message>
        <source>Stopping the agent started from %1 (process %2)</source>
        <translation>Der aus %1 gestartete Agent wird angehalten (Prozess %2)</translation>
    </message>
    <message>
        <source>%1 is not a regular file of this user: it stays</source>
        <translation>%1 ist keine reguläre Datei dieses Benutzers: sie bleibt</translation>
    </message>
    <message>
        <source>Can&apos;t remove %1: %2</source>
        <translation>%1 kann nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>Uninstall interrupted: the installation is as it was.</source>
        <translation>Deinstallation unterbrochen: Die Installation ist unverändert.</translation>
    </message>
    <message>
        <source>Uninstall interrupted; undoing it failed: %1.</source>
        <translation>Deinstallation unterbrochen; das Rückgängigmachen ist fehlgeschlagen: %1.</translation>
    </message>
    <message>
        <source>Uninstall failed: %1. The installation is as it was.</source>
        <translation>Deinstallation fehlgeschlagen: %1. Die Installation ist unverändert.</translation>
    </message>
    <message>
        <source>Uninstall failed: %1.</source>
        <translation>Deinstallation fehlgeschlagen: %1.</translation>
    </message>
</context>
<context>
    <name>page_installation</name>
    <message>
        <source>The installation log is saved in %1</source>
        <translation>Das Installationsprotokoll ist in %1 gespeichert</translation>
    </message>
    <message>
        <source>The installation log is not saved: %1</source>
        <translation>Das Installationsprotokoll ist nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Replace the agent of another installation?</source>
        <translation>Den Agenten einer anderen Installation ersetzen?</translation>
    </message>
    <message>
        <source>The agent registered now runs from %1. Installing here replaces that registration, and that agent stops.</source>
        <translation>Der jetzt registrierte Agent läuft aus %1. Eine Installation hier ersetzt diese Registrierung, und dieser Agent hält an.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
</context>
</TS>
