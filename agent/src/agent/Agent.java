package agent;

import java.io.IOException;
import java.io.OutputStream;
import java.io.Reader;
import java.io.Writer;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.EnumSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.Set;

/**
 * Stand-in for the data extractor agent.
 *
 * <pre>
 * java -jar agent.jar SETTINGS                                   run: listen on the configured port
 * java -jar agent.jar SETTINGS -import -key K -value V           store a secret value
 * java -jar agent.jar SETTINGS -import -parameter P -value V     store a parameter
 * </pre>
 *
 * Imported values live in a file beside the settings file that only its owner can read. Values
 * are never printed. Failures go to the error output with a text holding "error" and "stopped".
 *
 * <p>For the installer's tests a run can misbehave as a real agent might, set by the settings
 * key {@code test.mode} or else the environment variable {@code EXTRACTOR_AGENT_TEST_MODE}:
 * {@code die-after-answer SECONDS} (exits with status 1 that long after its first answer),
 * {@code fall-silent-after-answer SECONDS} (stops listening that long after its first answer,
 * and runs on), {@code never-answer} (runs, but never listens) or {@code answer-late SECONDS}
 * (listens only that long after its start).
 */
public final class Agent {
    static final String STORE_NAME = "imported-values.store";
    static final String MODE_KEY = "test.mode";
    static final String MODE_VARIABLE = "EXTRACTOR_AGENT_TEST_MODE";

    private Agent() {}

    public static void main(String[] args) {
        try {
            if (args.length == 1) {
                run(Path.of(args[0]));
            } else if (args.length == 6 && args[1].equals("-import") && args[4].equals("-value")
                    && (args[2].equals("-key") || args[2].equals("-parameter"))) {
                importValue(args[0], args[2].substring(1) + "." + args[3], args[5]);
            } else {
                fail("unrecognised command line");
            }
        } catch (IOException | RuntimeException e) {
            fail(e.getClass().getSimpleName() + ": " + e.getMessage());
        }
    }

    private static void fail(String why) {
        System.err.println("Agent error: " + why + ". The agent stopped.");
        System.exit(1);
    }

    static Path storePath(String settings) {
        if (settings.isEmpty()) {
            throw new IllegalArgumentException("no settings file given");
        }
        Path parent = Path.of(settings).toAbsolutePath().getParent();
        return parent.resolve(STORE_NAME);
    }

    private static void importValue(String settings, String name, String value) throws IOException {
        Path store = storePath(settings);
        Properties values = new Properties();
        if (Files.exists(store)) {
            try (Reader in = Files.newBufferedReader(store, StandardCharsets.UTF_8)) {
                values.load(in);
            }
        }
        values.setProperty(name, value);

        // Owner-only from the first byte: the file is created with these rights, then moved.
        Set<PosixFilePermission> ownerOnly = EnumSet.of(PosixFilePermission.OWNER_READ,
                                                        PosixFilePermission.OWNER_WRITE);
        Path temporary = Files.createTempFile(store.getParent(), ".store", ".tmp",
                                              PosixFilePermissions.asFileAttribute(ownerOnly));
        try {
            try (Writer out = Files.newBufferedWriter(temporary, StandardCharsets.UTF_8)) {
                values.store(out, null);
            }
            try {
                Files.move(temporary, store, StandardCopyOption.REPLACE_EXISTING,
                           StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(temporary, store, StandardCopyOption.REPLACE_EXISTING);
            }
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    /** Plain key=value lines in UTF-8, "#" comments, no escapes; the first line of a key wins. */
    static Map<String, String> readSettings(Path settings) throws IOException {
        Map<String, String> result = new LinkedHashMap<>();
        List<String> lines = Files.readAllLines(settings, StandardCharsets.UTF_8);
        for (String line : lines) {
            if (line.endsWith("\r")) {
                line = line.substring(0, line.length() - 1);
            }
            int equals = line.indexOf('=');
            if (line.startsWith("#") || equals <= 0) {
                continue;
            }
            result.putIfAbsent(line.substring(0, equals), line.substring(equals + 1));
        }
        return result;
    }

    private static void run(Path settings) throws IOException {
        Map<String, String> config = readSettings(settings);
        String portText = config.getOrDefault("port", "");
        int port;
        try {
            port = Integer.parseInt(portText.trim());
        } catch (NumberFormatException e) {
            fail("no valid port in " + settings);
            return;
        }
        Properties imported = new Properties();
        Path store = storePath(settings.toString());
        if (Files.exists(store)) {
            try (Reader in = Files.newBufferedReader(store, StandardCharsets.UTF_8)) {
                imported.load(in);
            }
        }
        String status = "Brellix Data Extractor Agent name=" + imported.getProperty("parameter.agentName", "")
                        + " vendor=" + config.getOrDefault("vendor", "") + " port=" + port
                        + " ssl.option=" + config.getOrDefault("ssl.option", "OFF") + "\n";
        byte[] answer = status.getBytes(StandardCharsets.UTF_8);

        String[] mode = testMode(config);
        double modeSeconds = mode.length > 1 ? seconds(mode[1]) : 0;
        switch (mode[0]) {
            case "":
                break;
            case "never-answer":
                sleepForever();
                return;
            case "answer-late":
                sleepSeconds(modeSeconds);
                break;
            case "die-after-answer":
            case "fall-silent-after-answer":
                break;
            default:
                fail("unknown test mode \"" + mode[0] + "\"");
                return;
        }
        boolean diesAfterAnswer = mode[0].equals("die-after-answer");
        boolean fallsSilent = mode[0].equals("fall-silent-after-answer");

        // The default termination signal ends the JVM, and with it the listener; the test mode
        // may close it before.
        ServerSocket server = new ServerSocket(port);
        boolean answered = false;
        while (true) {
            try (Socket client = server.accept(); OutputStream out = client.getOutputStream()) {
                out.write(answer);
            } catch (IOException e) {
                if (server.isClosed()) {
                    sleepForever();
                }
                // One client's trouble does not end the agent.
            }
            if ((diesAfterAnswer || fallsSilent) && !answered) {
                answered = true;
                Thread after = new Thread(() -> {
                    sleepSeconds(modeSeconds);
                    if (diesAfterAnswer) {
                        fail("the test mode ends the agent after its answer");
                    }
                    try {
                        server.close();
                    } catch (IOException e) {
                        fail("the test mode cannot close the listener: " + e.getMessage());
                    }
                });
                after.setDaemon(true);
                after.start();
            }
        }
    }

    /** The mode word and its argument, from the settings or else the environment. */
    static String[] testMode(Map<String, String> config) {
        String text = config.get(MODE_KEY);
        if (text == null) {
            text = System.getenv(MODE_VARIABLE);
        }
        text = text == null ? "" : text.trim();
        return text.isEmpty() ? new String[] {""} : text.split("\\s+", 2);
    }

    private static double seconds(String text) {
        try {
            return Double.parseDouble(text.trim());
        } catch (NumberFormatException e) {
            fail("the test mode needs a number of seconds, not \"" + text + "\"");
            return 0;
        }
    }

    private static void sleepSeconds(double seconds) {
        try {
            Thread.sleep((long) (seconds * 1000));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static void sleepForever() {
        while (true) {
            sleepSeconds(3600);
        }
    }
}
